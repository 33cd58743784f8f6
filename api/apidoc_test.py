#!/usr/bin/python3
"""The check of api/apidoc.py catches each way in which the header and the
description can drift apart, and --write brings them together again.

Each case copies the three files into a temporary tree, changes one thing
and runs the check there."""
import contextlib
import io
import json
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import apidoc  # noqa: E402


def edit_text(path, old, new):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    if old not in text:
        raise AssertionError("%r is not in %s" % (old, path))
    with open(path, "w", encoding="utf-8") as f:
        f.write(text.replace(old, new, 1))


def edit_api(path, change):
    with open(path, encoding="utf-8") as f:
        api = json.load(f)
    change(api)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(api, f, indent=2)


def export(api, name):
    return next(e for e in api["exports"] if e["name"] == name)


def swap_first_two(api):
    api["exports"][0], api["exports"][1] = api["exports"][1], api["exports"][0]


# (what drifts, how, what the check must say)
HEADER_CASES = [
    ("a result code dropped from a block", "include/qzrattend.h",
     " * @retval QZR_E_EMPTY the counter read 0: no records to download.\n", "", "TQ_LoadSuperLogData: the header names"),
    ("a parameter renamed", "include/qzrattend.h", "int32_t QZR_CALL TQ_SetDoorStatus(int32_t slot, int32_t doorStatus)",
     "int32_t QZR_CALL TQ_SetDoorStatus(int32_t slot, int32_t door)", "TQ_SetDoorStatus parameters differ"),
    ("a parameter type changed", "include/qzrattend.h", "TQ_GetDoorStatus(int32_t slot, int32_t* doorStatus)",
     "TQ_GetDoorStatus(int32_t slot, uint32_t* doorStatus)", "TQ_GetDoorStatus parameters differ"),
    ("a return type changed", "include/qzrattend.h", "QZR_API int32_t QZR_CALL TQ_BenumbAllManager",
     "QZR_API void QZR_CALL TQ_BenumbAllManager", "TQ_BenumbAllManager returns void in the header"),
    ("an export added to the header only", "include/qzrattend.h",
     "QZR_API int32_t QZR_CALL TQ_BenumbAllManager(int32_t slot);",
     "QZR_API int32_t QZR_CALL TQ_BenumbAllManager(int32_t slot);\nQZR_API int32_t QZR_CALL TQ_Extra(int32_t slot);",
     "exports differ in name or order"),
    ("prose edited in the header by hand", "include/qzrattend.h", "@brief Takes the manager rights of every user away.",
     "@brief Takes the manager rights away.", "is not what api/qzrattend.api.json gives"),
    ("a result code added to the result header", "include/qzrattend_result.h", "#define QZR_E_PROTOCOL (-23)",
     "#define QZR_E_PROTOCOL (-23)\n#define QZR_E_NEW (-24)", "result codes differ"),
    ("a result text changed in the result header", "include/qzrattend_result.h", 'return "The link dropped during the call.";',
     'return "The link went.";', "QZR_E_LINK_LOST: QZR_ResultText says"),
]

API_CASES = [
    ("a result code added", lambda a: export(a, "TQ_SetDoorStatus")["results"].append(
        {"code": "QZR_E_EMPTY", "when": "never"}), "TQ_SetDoorStatus: the header names"),
    ("an unknown result code", lambda a: export(a, "TQ_SetDoorStatus")["results"].append(
        {"code": "QZR_E_NOPE", "when": "never"}), "codes not in qzrattend_result.h"),
    ("two exports swapped", swap_first_two, "exports differ in name or order"),
    ("a parameter type changed", lambda a: export(a, "TQ_GetDeviceTime")["params"][1].update(type="float*"),
     "TQ_GetDeviceTime parameters differ"),
    ("an export without a family", lambda a: export(a, "TQ_DeletePhoto").update(family="nowhere"),
     "family 'nowhere' is not described"),
    ("a scalar marked nullable", lambda a: export(a, "TQ_DeletePhoto")["params"][1].update(nullable=True),
     "a scalar cannot be NULL"),
    ("a result text changed", lambda a: a["results"][0].update(text="Fine."), "QZR_OK: QZR_ResultText says"),
]


class CheckTest(unittest.TestCase):
    def setUp(self):
        self.root = None
        self.fresh_tree()

    def fresh_tree(self):
        if self.root:
            shutil.rmtree(self.root)
        self.root = tempfile.mkdtemp(prefix="apidoc_test_")
        for rel in ("api/qzrattend.api.json", "include/qzrattend.h", "include/qzrattend_result.h"):
            os.makedirs(os.path.dirname(os.path.join(self.root, rel)), exist_ok=True)
            shutil.copy(os.path.join(apidoc.ROOT, rel), os.path.join(self.root, rel))

    def tearDown(self):
        shutil.rmtree(self.root)

    def run_tool(self, mode):
        err = io.StringIO()
        with contextlib.redirect_stderr(err), contextlib.redirect_stdout(io.StringIO()):
            code = apidoc.main(["apidoc.py", mode, "--root", self.root])
        return code, err.getvalue()

    def test_the_tree_as_committed_agrees(self):
        self.assertEqual(self.run_tool("--check"), (0, ""))

    def test_each_drift_of_the_header_fails(self):
        for what, rel, old, new, message in HEADER_CASES:
            with self.subTest(what):
                self.fresh_tree()
                edit_text(os.path.join(self.root, rel), old, new)
                code, err = self.run_tool("--check")
                self.assertEqual(code, 1)
                self.assertIn(message, err)

    def test_each_drift_of_the_description_fails(self):
        for what, change, message in API_CASES:
            with self.subTest(what):
                self.fresh_tree()
                edit_api(os.path.join(self.root, "api/qzrattend.api.json"), change)
                code, err = self.run_tool("--check")
                self.assertEqual(code, 1)
                self.assertIn(message, err)

    def test_write_carries_new_prose_into_the_header(self):
        edit_api(os.path.join(self.root, "api/qzrattend.api.json"),
                 lambda a: export(a, "TQ_DeletePhoto")["notes"].append("The photo is gone for good."))
        self.assertEqual(self.run_tool("--check")[0], 1)
        self.assertEqual(self.run_tool("--write")[0], 0)
        self.assertEqual(self.run_tool("--check"), (0, ""))
        with open(os.path.join(self.root, "include/qzrattend.h"), encoding="utf-8") as f:
            self.assertIn(" * @note The photo is gone for good.\n", f.read())

    def test_write_refuses_prototypes_that_disagree(self):
        edit_api(os.path.join(self.root, "api/qzrattend.api.json"), swap_first_two)
        with open(os.path.join(self.root, "include/qzrattend.h"), encoding="utf-8") as f:
            before = f.read()
        self.assertEqual(self.run_tool("--write")[0], 1)
        with open(os.path.join(self.root, "include/qzrattend.h"), encoding="utf-8") as f:
            self.assertEqual(f.read(), before)


if __name__ == "__main__":
    unittest.main()
