"""Checks counted one by one, for the test scripts that run as a sequence of steps
(test_undo.py in a window, test_updates.py): each check prints ok or FAIL, a step that
raises counts as one failure, and the exit status is 0 only when something passed and
nothing failed. Loaded by path, as install.py is."""
import traceback


class Steps:
    def __init__(self):
        self.passed = self.failed = 0

    def check(self, cond, what):
        if cond:
            self.passed += 1
        else:
            self.failed += 1
        print("[%s] %s" % ("ok" if cond else "FAIL", what), flush=True)

    def run(self, steps):
        """Runs steps(); returns the exit status."""
        try:
            steps()
        except Exception:
            traceback.print_exc()
            self.failed += 1
        print("%d passed, %d failed" % (self.passed, self.failed), flush=True)
        return 1 if self.failed or not self.passed else 0
