"""The package as a user gets it: pip-installed, finding its library, and
the README example run against a simulator."""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from conftest import ROOT, Simulator

PACKAGE = ROOT / "bindings" / "python"


def run(args: list, env: dict, cwd: Path) -> "subprocess.CompletedProcess[str]":
    return subprocess.run(args, env=env, cwd=cwd, capture_output=True, text=True, timeout=120)


def test_pip_install_and_library_lookup(tmp_path: Path, simulator: Simulator) -> None:
    target = tmp_path / "site"
    # pip builds in the tree it is given: a copy, so the checkout stays clean.
    source = tmp_path / "source"
    shutil.copytree(PACKAGE, source, ignore=shutil.ignore_patterns("tests", "build", "*.egg-info", "__pycache__"))
    # The system's setuptools and wheel build it: no index needed.
    built = run([sys.executable, "-m", "pip", "install", "--quiet", "--no-index", "--target", str(target),
                 str(source)], dict(os.environ), tmp_path)
    assert built.returncode == 0, built.stderr
    library = os.environ["QZRATTEND_LIBRARY"]
    probe = "import qzrattend; t = qzrattend.Terminal.connect_net('%s', %d); print(t.status.users); t.close()" % (
        simulator.host, simulator.port)
    env = {k: v for k, v in os.environ.items() if k != "QZRATTEND_LIBRARY"}
    env["PYTHONPATH"] = str(target)
    env["LD_LIBRARY_PATH"] = ""
    # Without the variable, the library beside the package is used ...
    shutil.copy(library, target / "qzrattend" / "libqzrattend.so.1")
    found = run([sys.executable, "-c", probe], env, tmp_path)
    assert (found.returncode, found.stdout) == (0, "3\n"), found.stderr
    # ... and the variable, when set, is the only place looked at.
    env["QZRATTEND_LIBRARY"] = str(tmp_path / "nowhere.so")
    missing = run([sys.executable, "-c", probe], env, tmp_path)
    assert missing.returncode != 0 and "QZRATTEND_LIBRARY" in missing.stderr


def readme_example(language: str) -> str:
    text = (ROOT / "README.md").read_text()
    section = text[text.index("## Bindings"):]
    match = re.search(r"```%s\n(.*?)```" % language, section, re.S)
    assert match, "no %s example in the README's Bindings section" % language
    return match.group(1)


def test_readme_example(tmp_path: Path, simulator: Simulator) -> None:
    script = tmp_path / "example.py"
    script.write_text(readme_example("python"))
    env = dict(os.environ, PYTHONPATH=str(PACKAGE), QZR_HOST=simulator.host, QZR_PORT=str(simulator.port))
    ran = run([sys.executable, str(script)], env, tmp_path)
    assert ran.returncode == 0, ran.stderr
    assert ran.stdout.splitlines() == ["2 2024-05-06 08:41:07 verify 1 attend 0",
                                       "1 2024-05-06 17:02:30 verify 3 attend 1"]
