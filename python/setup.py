"""The wheel carries a native library, so it is built for one platform and any Python 3.

The platform comes from ARCUV_WHEEL_PLATFORM (win_amd64, win32, or for Linux the
manylinux tags the libraries fit, as manylinux_2_17_x86_64.manylinux2014_x86_64), set by
scripts/wheel.sh, which also stages the library and the version beside the package."""
import os

from setuptools import Distribution, setup
from wheel.bdist_wheel import bdist_wheel


class NativeDistribution(Distribution):
    """Holds a native library: installed as platform code, not pure Python."""

    def has_ext_modules(self):
        return True


class PlatformWheel(bdist_wheel):
    def finalize_options(self):
        self.plat_name = os.environ.get("ARCUV_WHEEL_PLATFORM") or self.plat_name
        super().finalize_options()

    def get_tag(self):
        # ctypes, not the C API: any Python 3 of the platform can load it. A compressed
        # tag set (tags joined by dots) keeps its dots; each tag is normalized.
        tags = self.plat_name.lower().split(".")
        return "py3", "none", ".".join(t.replace("-", "_") for t in tags)


setup(distclass=NativeDistribution, cmdclass={"bdist_wheel": PlatformWheel})
