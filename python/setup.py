"""Builds the talven module from the repository's own sources.

The repository's CMake project builds the core and the library's front door
the module calls (src/api: the request, its checks, the data from arrays,
the analysis, the field table and the text of a model, for Fit.summary)
and the layers under them as static libraries of position-independent
code, with the program's own compiler
flags; the pybind11 glue in glue/ is then linked against them. Nothing is
downloaded. CMAKE_BUILD_PARALLEL_LEVEL sets the compile jobs (default 4).
"""

import os
import re
import subprocess
import sys
from pathlib import Path

try:
    from pybind11.setup_helpers import ParallelCompile, Pybind11Extension, build_ext
except ModuleNotFoundError:
    sys.exit(
        f"talven: {sys.executable} has no pybind11: build with Debian's /usr/bin/python3 "
        "(apt-get install python3-pybind11) or a venv made from it with --system-site-packages"
    )
from setuptools import find_packages, setup

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent

# The static libraries of the layers, in link order: each uses only those
# after it.
LAYER_LIBRARIES = ["talven_api", "talven_report", "talven_input", "talven_console", "talven_core"]

# The program is built with these (docs/FIDELITY.md entry 47: no fused
# multiply-add, so that every figure is the program's to the bit): the
# program's own Release build (-O3).
CORE_CMAKE_ARGUMENTS = [
    "-DCMAKE_BUILD_TYPE=Release",
    "-DCMAKE_POSITION_INDEPENDENT_CODE=ON",
    "-DBUILD_TESTING=OFF",
    "-DTALVEN_BENCHMARKS=OFF",
    # The module draws no plot files: the layers go without librsvg.
    "-DTALVEN_PLOT_RASTER=OFF",
]


def project_version():
    """The version of the CMake project, which the program reports too."""
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(talven VERSION ([0-9.]+)", text).group(1)


def run_logged(command, log):
    """Runs a build step with its output in log, shown when the step fails."""
    with open(log, "w") as output:
        status = subprocess.run(command, stdout=output, stderr=subprocess.STDOUT).returncode
    if status != 0:
        raise RuntimeError(
            "talven: " + " ".join(command[:2]) + " failed:\n" + Path(log).read_text()
        )


class BuildWithCore(build_ext):
    """build_ext that first builds the core with CMake and links it in."""

    def build_extensions(self):
        if not (ROOT / "src" / "analysis").is_dir():
            raise RuntimeError(
                f"talven: the repository's sources are not beside {HERE} "
                "(install with pip install ./python from the repository's root)"
            )
        core = Path(self.build_temp).resolve() / "talven-core"
        core.mkdir(parents=True, exist_ok=True)
        run_logged(
            ["cmake", "-S", str(ROOT), "-B", str(core), *CORE_CMAKE_ARGUMENTS],
            core / "configure.log",
        )
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "4")
        run_logged(
            ["cmake", "--build", str(core), "--target", LAYER_LIBRARIES[0], "--parallel", jobs],
            core / "build.log",
        )
        libraries = [str(core / f"lib{name}.a") for name in LAYER_LIBRARIES]
        for extension in self.extensions:
            extension.extra_objects = libraries
            # A library newer than the module builds it again (setuptools
            # looks only at the files named here).
            extension.depends = libraries + [str(path) for path in (HERE / "glue").glob("*.h")]
        super().build_extensions()


# The glue's files compile side by side as well.
ParallelCompile("CMAKE_BUILD_PARALLEL_LEVEL", default=4).install()

setup(
    version=project_version(),
    packages=find_packages("src"),
    package_dir={"": "src"},
    package_data={"talven": ["py.typed"]},
    ext_modules=[
        Pybind11Extension(
            "talven._core",
            sorted(str(path.relative_to(HERE)) for path in (HERE / "glue").glob("*.cpp")),
            include_dirs=[str(ROOT / "src")],
            cxx_std=20,
            extra_compile_args=["-Wall", "-Wextra", "-ffp-contract=off"],
            extra_link_args=["-pthread"],
        )
    ],
    cmdclass={"build_ext": BuildWithCore},
)
