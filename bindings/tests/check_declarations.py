#!/usr/bin/python3
"""Checks that bindings/pascal/QzrAttend.pas and bindings/vb/QzrAttend.bas
declare every export of include/qzrattend.h, in its order, with the types
its prototype has. Reads the header itself, not the API description, so
that a fault in the description or the generator shows here too.

    check_declarations.py SOURCE_DIR
"""

import re
import sys
from pathlib import Path

PASCAL = {"int32_t": "Integer", "uint32_t": "Cardinal", "double": "Double", "const char*": "PAnsiChar",
          "char*": "PAnsiChar", "char**": "PPAnsiChar", "const uint8_t*": "PByte", "uint8_t*": "PByte",
          "int32_t*": "PInteger", "double*": "PDouble", "void*": "Pointer"}
# VB has no unsigned or pointer-sized type before VBA7: Long is 32 bits,
# LongPtr the pointer; ByRef passes the address.
VB = {"int32_t": "ByVal Long", "uint32_t": "ByVal Long", "double": "ByVal Double", "const char*": "ByVal String",
      "char*": "ByVal String", "char**": "ByRef String", "const uint8_t*": "ByRef Byte", "uint8_t*": "ByRef Byte",
      "int32_t*": "ByRef Long", "double*": "ByRef Double", "void*": "ByVal {ptr}"}


def prototypes(header):
    # Comments first, so that documentation can say anything.
    header = re.sub(r"/\*.*?\*/|//[^\n]*", " ", header, flags=re.S)
    found = []
    for ret, name, args in re.findall(r"QZR_API\s+(\w+)\s+QZR_CALL\s+(\w+)\((.*?)\);", header, re.S):
        types = []
        for arg in args.split(","):
            words = " ".join(arg.split())
            types.append(re.match(r"(.*?)\s*\w+$", words).group(1).replace(" *", "*"))
        found.append((name, ret, types))
    return found


def pascal_declarations(text):
    found = []
    pattern = r"(function|procedure)\s+(\w+)\((.*?)\)(?:\s*:\s*(\w+))?;\s*\{\$IFDEF WIN32\}stdcall\{\$ELSE\}cdecl\{\$ENDIF\};" \
              r"\s*external QzrAttendLib name '(\w+)';"
    for kind, name, params, ret, external in re.findall(pattern, text):
        types = [p.split(":")[1].strip() for p in params.split(";")]
        found.append((name, external, "void" if kind == "procedure" else ret, types))
    return found


def vb_declarations(block):
    found = []
    pattern = r'Public Declare (PtrSafe )?(Function|Sub) (\w+) Lib "QZRAttend\.dll" \((.*?)\)( As Long)?\r?$'
    for safe, kind, name, params, ret in re.findall(pattern, block, re.M):
        types = []
        for p in params.split(", "):
            m = re.match(r"(ByVal|ByRef) \w+ As (\w+)$", p)
            types.append("%s %s" % (m.group(1), m.group(2)) if m else "unparsed: " + p)
        found.append((name, bool(safe), "void" if kind == "Sub" else "int32_t" if ret else "?", types))
    return found


def main():
    root = Path(sys.argv[1])
    exports = prototypes((root / "include" / "qzrattend.h").read_text())
    faults = []
    if len(exports) != 80:
        faults.append("the header has %d exports, not 80" % len(exports))

    pas = pascal_declarations((root / "bindings" / "pascal" / "QzrAttend.pas").read_text())
    if [p[0] for p in pas] != [e[0] for e in exports]:
        faults.append("Pascal: the declared functions are not the header's exports in order")
    for (name, ret, types), (pname, external, pret, ptypes) in zip(exports, pas):
        want = (name, "Integer" if ret == "int32_t" else "void", [PASCAL[t] for t in types])
        if (pname, pret, ptypes) != want or external != name:
            faults.append("Pascal %s: declared %s %s, the header says %s" % (pname, pret, ptypes, want[1:]))

    bas = (root / "bindings" / "vb" / "QzrAttend.bas").read_text()
    m = re.search(r"#If VBA7 Then(.*)#Else(.*)#End If", bas, re.S)
    if not m:
        faults.append("VB: no #If VBA7 / #Else / #End If blocks")
    else:
        for block, safe, ptr in ((m.group(1), True, "LongPtr"), (m.group(2), False, "Long")):
            declared = vb_declarations(block)
            label = "VB (%s)" % ("VBA7" if safe else "VB6")
            if [d[0] for d in declared] != [e[0] for e in exports]:
                faults.append("%s: the declared functions are not the header's exports in order" % label)
            for (name, ret, types), (vname, vsafe, vret, vtypes) in zip(exports, declared):
                want = [VB[t].format(ptr=ptr) for t in types]
                if (vname, vret, vtypes, vsafe) != (name, ret, want, safe):
                    faults.append("%s %s: declared %s %s, the header says %s %s" % (label, vname, vret, vtypes, ret, want))
    for fault in faults:
        print(fault)
    print("%d exports checked in QzrAttend.pas and QzrAttend.bas: %s" % (len(exports), "FAILED" if faults else "ok"))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
