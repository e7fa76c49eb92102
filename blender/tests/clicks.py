"""Simulated input in a Blender window, for the window suite and the screenshots: Blender
started with --enable-event-simulate takes only these events. Loaded by path, as
install.py is."""
import bpy


class Simulated:
    """Simulated input (Blender started with --enable-event-simulate), one event batch
    per timer call so that Blender handles them and redraws in between: spots(k) gives
    the k-th window position to try and act(x, y) does something there; done() says when
    to stop, then(found) goes on, from a timer: a number it returns calls it again after
    that many seconds."""

    def __init__(self, ctx, spots, act, done, then, tries=120):
        self.ctx, self.spots, self.act, self.done, self.then, self.tries = ctx, spots, act, done, then, tries
        self.k = 0

    def __call__(self):
        found = self.done()
        if found or self.k >= self.tries:
            bpy.app.timers.register(lambda: self.then(found), first_interval=0.1)
            return None
        window = self.ctx["window"]
        x, y = self.spots(self.k)
        window.event_simulate(type="MOUSEMOVE", value="NOTHING", x=x, y=y)
        self.act(window, x, y)
        self.k += 1
        return 0.05


def click(window, x, y):
    window.event_simulate(type="LEFTMOUSE", value="PRESS", x=x, y=y)
    window.event_simulate(type="LEFTMOUSE", value="RELEASE", x=x, y=y)


def open_tab(ctx, ui, panel, then):
    """Opens a sidebar panel's tab as the artist does, by clicking it: clicks down the
    strip of tabs of the sidebar region ui until Blender itself has drawn the panel.
    then(drew) gets what each draw gave: True, or the exception it raised."""
    original, drew = panel.draw, []

    def draw(self, context):
        try:
            original(self, context)
            drew.append(True)
        except Exception as e:
            drew.append(e)
            raise

    def shown():
        # Newer Blenders fold the sidebar when its active tab is clicked, so the clicks
        # stop as soon as the panel's tab is the active one, drawn or not yet.
        return bool(drew) or getattr(ui, "active_panel_category", None) == panel.bl_category

    waited = []

    def opened(found):
        # A busy machine may make the tab active some redraws before it draws the panel.
        if not drew and found and len(waited) < 100:
            waited.append(None)
            return 0.1
        panel.draw = original
        then(drew)
        return None

    panel.draw = draw
    # The tabs sit along the sidebar's outer edge, each about 20 pixels high at the
    # default scale.
    spots = lambda k: (ui.x + ui.width - 8, ui.y + ui.height - 10 - 6 * k)
    bpy.app.timers.register(Simulated(ctx, spots, click, shown, opened), first_interval=0.2)
