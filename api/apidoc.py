#!/usr/bin/python3
"""The exports' documentation in include/qzrattend.h comes from
api/qzrattend.api.json, which the bindings are generated from as well.

  apidoc.py --write [--root DIR]   rewrite the header's export blocks from the description
  apidoc.py --check [--root DIR]   fail when the header and the description disagree

DIR is the source tree (the default: the one this script lies in).

The check compares the 80 prototypes (order, return types, parameter names
and types), the result codes each export's block names, the families, and
the result codes with their texts in include/qzrattend_result.h. Only the
standard library is used, so that Debian's python3 runs it as it is.
"""
import json
import os
import re
import sys
import textwrap

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


class Tree:
    def __init__(self, root):
        self.api = os.path.join(root, "api", "qzrattend.api.json")
        self.header = os.path.join(root, "include", "qzrattend.h")
        self.results = os.path.join(root, "include", "qzrattend_result.h")


# The generated part of the header lies between these two lines.
BODY_START = 'extern "C" {\n#endif\n'
BODY_END = "\n#ifdef __cplusplus\n}"
WIDTH = 120
PROTOTYPE = re.compile(r"QZR_API\s+(\w+)\s+QZR_CALL\s+(\w+)\((.*?)\);", re.S)
DIRECTIONS = {"in": "in", "out": "out", "inout": "in,out"}


def load_api(tree):
    with open(tree.api, encoding="utf-8") as f:
        return json.load(f)


def split_body(text):
    start = text.index(BODY_START) + len(BODY_START)
    end = text.index(BODY_END, start)
    return text[:start], text[start:end], text[end:]


def prototypes(body):
    """Each export's prototype as the header writes it, with its parts."""
    found = []
    for m in PROTOTYPE.finditer(body):
        params = []
        for p in m.group(3).split(","):
            p = " ".join(p.split())
            pm = re.match(r"(.*?)\s*(\w+)$", p)
            params.append((pm.group(2), re.sub(r"\s*\*", "*", pm.group(1)).strip()))
        found.append({"text": m.group(0), "returns": m.group(1), "name": m.group(2), "params": params})
    return found


def wrap(first, text, indent="    "):
    return textwrap.wrap(text, WIDTH - 3, initial_indent=first, subsequent_indent=indent, break_on_hyphens=False,
                         break_long_words=False)


def param_text(p):
    parts = [p["doc"]]
    if p["type"] == "char**" and not p["nullable"]:
        # The address of the host's pointer to its own buffer.
        parts.append("Neither it nor the pointer it points to may be NULL.")
    elif p["type"].endswith("*"):
        parts.append("May be NULL." if p["nullable"] else "Must not be NULL.")
    b = p.get("buffer")
    if b:
        if "text" in b:
            parts.append("Buffer: %s." % b["text"])
        elif b.get("max"):
            parts.append("Buffer: up to %d bytes." % b["bytes"])
        else:
            parts.append("Buffer: %d bytes." % b["bytes"])
    return " ".join(parts)


def sentence(text):
    # Left in lower case: a "when" often starts with a parameter's name.
    return text if text.endswith(".") else text + "."


def export_block(e):
    lines = wrap("@brief ", e["summary"])
    lines.append("")
    for p in e["params"]:
        lines += wrap("@param[%s] %s " % (DIRECTIONS[p["direction"]], p["name"]), param_text(p))
    codes = [r for r in e["results"] if r["code"] != "slot"]
    slot = [r for r in e["results"] if r["code"] == "slot"]
    if slot:
        lines += wrap("@return ", "The slot number, 1 or more, when connected; otherwise one of these codes:")
    elif codes:
        lines += wrap("@return ", "One of these result codes:")
    for r in codes:
        lines += wrap("@retval %s " % r["code"], sentence(r["when"]))
    lines.append("@par Blocking")
    lines += wrap("    ", e["blocks"])
    for n in e["notes"]:
        lines += wrap("@note ", n)
    return "/**\n" + "".join(" * %s\n" % l if l else " *\n" for l in lines) + " */\n"


def family_open(f):
    lines = ["@defgroup %s %s" % (f["id"], f["title"])] + wrap("", f["intro"], "") + ["@{"]
    return "\n/**\n" + "".join(" * %s\n" % l for l in lines) + " */\n"


def render_body(api, protos):
    by_name = {p["name"]: p for p in protos}
    out = []
    for f in api["families"]:
        out.append(family_open(f))
        for e in api["exports"]:
            if e["family"] == f["id"]:
                out.append("\n" + export_block(e) + by_name[e["name"]]["text"] + "\n")
        out.append("\n/** @} */\n")
    return "".join(out)


def block_codes(block):
    codes = set(re.findall(r"@retval (QZR_\w+)", block))
    if "@return The slot number" in block:
        codes.add("slot")
    return codes


def check_prototypes(api, protos, errors):
    names = [e["name"] for e in api["exports"]]
    if len(names) != 80:
        errors.append("the description has %d exports, not 80" % len(names))
    if [p["name"] for p in protos] != names:
        errors.append("exports differ in name or order:\n  header: %s\n  description: %s" %
                      ([p["name"] for p in protos], names))
    by_name = {p["name"]: p for p in protos}
    families = [f["id"] for f in api["families"]]
    for e in api["exports"]:
        p = by_name.get(e["name"])
        if p is None:
            continue
        if e["family"] not in families:
            errors.append("%s: family %r is not described" % (e["name"], e["family"]))
        if p["returns"] != e["returns"]:
            errors.append("%s returns %s in the header, %s in the description" % (e["name"], p["returns"], e["returns"]))
        described = [(q["name"], q["type"]) for q in e["params"]]
        if p["params"] != described:
            errors.append("%s parameters differ:\n  header: %s\n  description: %s" % (e["name"], p["params"], described))
        for q in e["params"]:
            if q["direction"] not in DIRECTIONS:
                errors.append("%s.%s: direction %r" % (e["name"], q["name"], q["direction"]))
            if q["nullable"] and not q["type"].endswith("*"):
                errors.append("%s.%s: a scalar cannot be NULL" % (e["name"], q["name"]))
        if e["returns"] == "void" and e["results"]:
            errors.append("%s returns nothing but lists results" % e["name"])
        if e["returns"] != "void" and not e["results"]:
            errors.append("%s lists no result" % e["name"])


def check_blocks(api, body, errors):
    """The codes each export's doc block names, read back from the header."""
    blocks = dict((m.group(2), m.group(1)) for m in re.finditer(
        r"(/\*\*(?:(?!\*/).)*\*/)\s*QZR_API\s+\w+\s+QZR_CALL\s+(\w+)\(", body, re.S))
    known = set(r["name"] for r in api["results"]) | {"slot"}
    for e in api["exports"]:
        block = blocks.get(e["name"])
        if block is None:
            errors.append("%s has no doc block in the header" % e["name"])
            continue
        described = set(r["code"] for r in e["results"])
        if block_codes(block) != described:
            errors.append("%s: the header names %s, the description %s" %
                          (e["name"], sorted(block_codes(block)), sorted(described)))
        unknown = described - known
        if unknown:
            errors.append("%s: codes not in qzrattend_result.h: %s" % (e["name"], sorted(unknown)))


def check_results(tree, api, errors):
    with open(tree.results, encoding="utf-8") as f:
        text = f.read()
    defined = [(n, int(v)) for n, v in re.findall(r"#define (QZR_(?:OK|NOT_CONNECTED|E_\w+))\s+\(?(-?\d+)\)?", text)]
    described = [(r["name"], r["value"]) for r in api["results"]]
    if sorted(defined) != sorted(described):
        errors.append("result codes differ:\n  header: %s\n  description: %s" % (sorted(defined), sorted(described)))
    m = re.search(r"QZR_ResultText\(int32_t \w+\)\s*\{(.*?)\n\}", text, re.S)
    # clang-format may split a long literal into adjacent ones.
    texts = {}
    for name, literals in re.findall(r"case (QZR_\w+):\s*return ((?:\"(?:[^\"\\]|\\.)*\"\s*)+);", m.group(1) if m else ""):
        texts[name] = "".join(re.findall(r"\"((?:[^\"\\]|\\.)*)\"", literals))
    for r in api["results"]:
        if texts.get(r["name"]) != r["text"]:
            errors.append("%s: QZR_ResultText says %r, the description %r" % (r["name"], texts.get(r["name"]), r["text"]))


def main(argv):
    args = argv[1:]
    root = ROOT
    if len(args) == 3 and args[1] == "--root":
        root = args[2]
        args = args[:1]
    if len(args) != 1 or args[0] not in ("--write", "--check"):
        sys.stderr.write(__doc__)
        return 2
    tree = Tree(root)
    api = load_api(tree)
    with open(tree.header, encoding="utf-8") as f:
        header = f.read()
    head, body, tail = split_body(header)
    protos = prototypes(body)
    errors = []
    check_prototypes(api, protos, errors)
    if args[0] == "--write":
        if errors:
            sys.stderr.write("\n".join(errors) + "\n")
            return 1
        with open(tree.header, "w", encoding="utf-8") as f:
            f.write(head + render_body(api, protos) + tail)
        return 0
    check_blocks(api, body, errors)
    check_results(tree, api, errors)
    if not errors and body != render_body(api, protos):
        errors.append("include/qzrattend.h is not what api/qzrattend.api.json gives: run api/apidoc.py --write")
    if errors:
        sys.stderr.write("\n".join(errors) + "\n")
        return 1
    print("include/qzrattend.h agrees with api/qzrattend.api.json: %d exports" % len(protos))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
