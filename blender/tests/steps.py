"""Checks counted one by one, for the test scripts that run as a sequence of steps
(test_undo.py in a window, test_updates.py): each check prints ok or FAIL, a step that
raises counts as one failure, and the exit status is 0 only when something passed and
nothing failed. Loaded by path, as install.py is."""
import ctypes
import os
import sys
import tempfile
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


def captured(call):
    """Calls call() and returns (its result, the text it printed): the operator reports
    Blender prints for a call from Python, where the status bar would show them. An
    exception's text ends the text and its result is {"ERROR"} (Blender raises for an
    ERROR report)."""
    libc = ctypes.CDLL(None)
    sys.stdout.flush()
    libc.fflush(None)
    saved = os.dup(1)
    with tempfile.TemporaryFile() as tmp:
        os.dup2(tmp.fileno(), 1)
        try:
            result = call()
        except RuntimeError as e:
            result = {"ERROR"}
            error = str(e)
        else:
            error = ""
        finally:
            # Blender 3.x prints the reports through C's stdout, 4.x and later through
            # Python's: both are flushed before the output is taken back.
            sys.stdout.flush()
            libc.fflush(None)
            os.dup2(saved, 1)
            os.close(saved)
        tmp.seek(0)
        text = tmp.read().decode(errors="replace") + error
    sys.stdout.write(text)
    return result, text
