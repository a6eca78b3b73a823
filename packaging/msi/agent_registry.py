#!/usr/bin/env python3
"""The sample agent's COM registration as MSI Registry-table rows.

Windows Installer does not run DllRegisterServer (and wixl has no Class or
ProgId tables), so the package writes the same keys and values itself. They
come from the agent's own class table (agent/agent_objects_win.cpp, the
CLSIDs of agent/agent_classes_win.h, the ProgIDs of gateway/query_interfaces.h)
laid out as DllRegisterServer lays them out; tests/scripts/msi_install_test.sh
checks the installed keys against what regsvr32 writes.

  agent_registry.py wxi <repo root> <output.wxi> <x64|x86>   the two components for wixl
  agent_registry.py rows <repo root>     one "<own|shared>|key|name|value" line per value,
                                         [#TolvGatewayAgent.dll] standing for the DLL's path

Any change in the shape of those sources stops this script with a message
rather than letting a class go unregistered.
"""
import re
import sys
import uuid
from pathlib import Path
from xml.sax.saxutils import quoteattr

# The DLL's file key in the package; InprocServer32 names it as [#...].
DLL_FILE_KEY = "TolvGatewayAgent.dll"
# The class keys live in each bitness's own registry view: one component per
# package. The ProgID keys are one set for both views: one component with the
# same GUID in both packages, so that Windows Installer counts its clients and
# removing one package keeps the keys the other still needs.
CLASSES_COMPONENT_GUID = {
    "x64": "5C2B7E0A-4F7D-4C8E-9B61-2D8A3F1E6C41",
    "x86": "A8E3D915-7B2C-4E6F-8D07-61C9F4B2E358",
}
PROGIDS_COMPONENT_GUID = "3F9A6C27-1D84-4B5E-A2C3-9E07B5D148F6"


class SourceShapeError(Exception):
    pass


def read(root, relative):
    return (Path(root) / relative).read_text(encoding="utf-8")


def clsid_constants(text):
    """NAME -> "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" from constexpr CLSID initialisers."""
    found = {}
    pattern = re.compile(
        r"constexpr\s+CLSID\s+(\w+)\s*=\s*\{\s*0x([0-9A-Fa-f]{1,8})\s*,\s*0x([0-9A-Fa-f]{1,4})\s*,"
        r"\s*0x([0-9A-Fa-f]{1,4})\s*,\s*\{([^}]*)\}\s*\}\s*;")
    for m in pattern.finditer(text):
        tail = [int(b, 16) for b in re.findall(r"0x([0-9A-Fa-f]{1,2})", m.group(5))]
        if len(tail) != 8:
            raise SourceShapeError(f"{m.group(1)}: expected 8 bytes after the first three fields")
        d4 = "".join(f"{b:02X}" for b in tail)
        found[m.group(1)] = "{%08X-%04X-%04X-%s-%s}" % (
            int(m.group(2), 16), int(m.group(3), 16), int(m.group(4), 16), d4[:4], d4[4:])
    return found


def wide_constants(text):
    """kName -> text from `constexpr WCHAR kName[] = TOLV_W("...")`."""
    return dict(re.findall(r'constexpr\s+WCHAR\s+(k\w+)\[\]\s*=\s*TOLV_W\("([^"\\]*)"\)\s*;', text))


def wide_text(token, constants):
    m = re.fullmatch(r'L"([^"\\]*)"', token)
    if m:
        return m.group(1)
    if token in constants:
        return constants[token]
    raise SourceShapeError(f"{token}: neither a wide literal nor a known constant")


def agent_classes(root):
    """[(clsid text, ProgID, version-independent ProgID, description)] in the table's order."""
    clsids = clsid_constants(read(root, "agent/agent_classes_win.h"))
    constants = wide_constants(read(root, "gateway/query_interfaces.h"))
    objects = read(root, "agent/agent_objects_win.cpp")
    table = re.search(r"constexpr\s+ClassEntry\s+kClasses\[\]\s*=\s*\{(.*?)\n\};", objects, re.S)
    if not table:
        raise SourceShapeError("agent/agent_objects_win.cpp: no `constexpr ClassEntry kClasses[] = {...};`")
    body = table.group(1)
    entry = re.compile(r'\{\s*&(\w+)\s*,\s*(\w+|L"[^"]*")\s*,\s*(\w+|L"[^"]*")\s*,\s*(\w+|L"[^"]*")\s*,'
                       r'\s*&Create<\w+>\s*\}')
    entries = entry.findall(body)
    if not entries or len(entries) != body.count("&Create<"):
        raise SourceShapeError("kClasses: an entry is not {&CLSID, ProgID, version-independent ProgID, "
                               "description, &Create<T>}")
    classes = []
    for clsid_name, prog_id, independent, description in entries:
        if clsid_name not in clsids:
            raise SourceShapeError(f"kClasses names {clsid_name}, which agent_classes_win.h does not define")
        classes.append((clsids[clsid_name], wide_text(prog_id, constants),
                        wide_text(independent, constants), wide_text(description, constants)))
    return classes


def class_rows(classes):
    """(key, name, value) under HKCR in the registering DLL's own view; None names the default value."""
    rows = []
    for clsid, prog_id, independent, description in classes:
        key = f"CLSID\\{clsid}"
        rows += [
            (key, None, description),
            (key + "\\InprocServer32", None, f"[#{DLL_FILE_KEY}]"),
            (key + "\\InprocServer32", "ThreadingModel", "Both"),
            (key + "\\ProgID", None, prog_id),
            (key + "\\VersionIndependentProgID", None, independent),
        ]
    return rows


def progid_rows(classes):
    """(key, name, value) under HKCR, shared by both views."""
    rows = []
    for clsid, prog_id, independent, description in classes:
        rows += [
            (prog_id, None, description),
            (prog_id + "\\CLSID", None, clsid),
            (independent, None, description),
            (independent + "\\CLSID", None, clsid),
            (independent + "\\CurVer", None, prog_id),
        ]
    return rows


def row_id(prefix, key, name):
    # Registry-table keys must be identifiers of at most 72 characters and
    # equal in both packages for the shared component: a digest of the row.
    digest = uuid.uuid5(uuid.NAMESPACE_URL, f"{key}|{name or ''}").hex[:24]
    return f"{prefix}_{digest}"


def component(component_id, guid, rows, win64):
    bitness = ' Win64="yes"' if win64 else ""
    lines = [f'<Component Id="{component_id}" Guid="{guid}"{bitness}>']
    for index, (key, name, value) in enumerate(rows):
        attributes = [f'Id="{row_id(component_id, key, name)}"', 'Root="HKCR"', f"Key={quoteattr(key)}",
                      'Type="string"', f"Value={quoteattr(value)}"]
        if name is not None:
            attributes.insert(3, f"Name={quoteattr(name)}")
        if index == 0:
            attributes.append('KeyPath="yes"')
        lines.append("  <RegistryValue " + " ".join(attributes) + "/>")
    lines.append("</Component>")
    return lines


def write_wxi(root, out, bits):
    classes = agent_classes(root)
    win64 = bits == "x64"
    lines = ['<?xml version="1.0" encoding="utf-8"?>',
             "<!-- Generated by packaging/msi/agent_registry.py from the agent's class table. -->",
             "<Include>"]
    lines += ["  " + l for l in component("AgentClasses", CLASSES_COMPONENT_GUID[bits], class_rows(classes), win64)]
    lines += ["  " + l for l in component("AgentProgIds", PROGIDS_COMPONENT_GUID, progid_rows(classes), win64)]
    lines.append("</Include>")
    Path(out).write_text("\n".join(lines) + "\n", encoding="utf-8")


def print_rows(root):
    classes = agent_classes(root)
    for view, rows in (("own", class_rows(classes)), ("shared", progid_rows(classes))):
        for key, name, value in rows:
            print(f"{view}|{key}|{name or ''}|{value}")


def main(argv):
    try:
        if len(argv) == 5 and argv[1] == "wxi" and argv[4] in CLASSES_COMPONENT_GUID:
            write_wxi(argv[2], argv[3], argv[4])
        elif len(argv) == 3 and argv[1] == "rows":
            print_rows(argv[2])
        else:
            print("usage: agent_registry.py wxi <repo root> <output.wxi> <x64|x86> | rows <repo root>",
                  file=sys.stderr)
            return 2
    except SourceShapeError as e:
        print(f"agent_registry.py: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
