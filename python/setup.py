"""The wheel carries a native library, so it is built for one platform and any Python 3.

The platform comes from ARCUV_WHEEL_PLATFORM (linux_x86_64, win_amd64, win32), set by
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
        # ctypes, not the C API: any Python 3 of the platform can load it.
        return "py3", "none", self.plat_name.lower().replace("-", "_").replace(".", "_")


setup(distclass=NativeDistribution, cmdclass={"bdist_wheel": PlatformWheel})
