# Replaced by the project's version when a wheel or the Blender add-on is staged.
__version__ = "0+source"
