#!/usr/bin/env python3
"""Finds data members that break the member-naming rule (docs/DEVELOPING.md,
"Names"): m_, then the letter of the kind of value, then the name; no letter
for an object. Reads the declarations line by line inside class and struct
bodies, so it knows the kinds it can tell from the type's spelling and leaves
the rest (enums, aliases it does not know) to review. Prints FILE:LINE: the
member, what it holds and the name the rule gives it; exits 1 when any breaks
the rule.

    scripts/check-member-names.py [--ignore FILE[:MEMBER]]... [PATH]...
"""
import pathlib
import re
import sys

SOURCE_DIRS = ["agent", "bench", "channel", "console", "fuzz", "gateway", "heap", "platform", "process", "shell", "stream", "text", "tests"]

# The kind letters, by the type's spelling. Types not listed are objects (no
# letter) unless they end in a pointer.
NUMBERS = {"int", "unsigned", "long", "short", "INT", "UINT", "LONG", "ULONG", "DWORD", "WORD", "BYTE", "SHORT",
           "USHORT", "size_t", "std::size_t", "ptrdiff_t", "std::ptrdiff_t", "LRESULT", "WPARAM", "LPARAM",
           "double", "float", "HRESULT", "LONG_PTR", "ULONG_PTR", "UINT_PTR", "DWORD_PTR", "LCID", "VARTYPE",
           "std::int8_t", "std::int16_t", "std::int32_t", "std::int64_t", "std::uint8_t", "std::uint16_t",
           "std::uint32_t", "std::uint64_t", "int32_t", "int64_t", "uint8_t", "uint16_t", "uint32_t", "uint64_t",
           "ByteCount", "std::uintptr_t", "uintptr_t", "char", "WCHAR", "wchar_t", "char16_t", "ATOM", "UINT64", "ULONGLONG", "LONGLONG", "SIZE_T",
           "std::chrono::milliseconds", "std::chrono::steady_clock::time_point", "std::chrono::nanoseconds",
           "std::chrono::steady_clock::duration"}
STRINGS = {"std::string", "std::wstring", "WideString", "TolvString", "std::u16string", "BstrOwner", "UniqueBstr",
           "std::string_view", "std::wstring_view", "WideStringView", "TolvStringView", "BSTR",
           "std::basic_string<WCHAR>", "WString"}
HANDLES = {"HWND", "HANDLE", "HKEY", "HINSTANCE", "HMODULE", "HMENU", "HFONT", "HDC", "HICON", "HBRUSH",
           "HACCEL", "HGDIOBJ", "HBITMAP", "HCURSOR"}
HANDLE_OWNERS = {"UniqueHandle", "UniqueFileHandle", "UniqueHkey", "Event"}
BOOLS = {"bool", "BOOL", "VARIANT_BOOL"}
POINTER_OWNERS = ("std::unique_ptr<", "std::shared_ptr<", "ComPtr<")

# A number may be a count or size (n) or an index or position (i); the
# names the wire format keeps are listed in DEVELOPING.
NUMBER_LETTERS = ("n", "i")

DECL = re.compile(
    r"^\s*(?:(?:mutable|const|volatile|inline|alignas\([^)]*\))\s+)*"
    r"(?P<type>[A-Za-z_][\w:]*(?:\s*<.*>)?(?:\s*const)?(?:\s*[*&]+\s*(?:const)?)*)\s+"
    r"(?P<name>[A-Za-z_]\w*)\s*(?P<array>\[[^\]]*\])*\s*(?:=[^;]*|\{[^;]*\})?;\s*(?://.*)?$")
SKIP_START = re.compile(r"^\s*(return|using|typedef|friend|static|constexpr|case|delete|goto|throw|template|"
                        r"explicit|virtual|enum|class|struct|union|public|private|protected|namespace|#|//)\b")


def kind_letter(type_text, is_array):
    t = re.sub(r"\bconst\b", "", type_text).strip()
    t = re.sub(r"\s+", " ", t)
    if is_array:
        return ("sz", "a") if t in {"char", "wchar_t", "WCHAR", "char16_t"} else ("a",)
    atomic = re.match(r"^std::atomic<(.*)>$", t)
    if atomic:
        return kind_letter(atomic.group(1), False)
    if re.match(r"^(char|wchar_t|WCHAR|char16_t|OLECHAR) ?\*$", t) or t in {"LPCWSTR", "LPWSTR", "LPCSTR"}:
        return ("s", "p")  # a text, or a pointer into bytes
    if t.endswith("&"):
        return ("",)  # a reference to an object
    if t.endswith("*") or t.startswith(POINTER_OWNERS) or t in {"PVOID", "LPVOID"}:
        return ("p",)
    if t.startswith(("std::optional<", "optional<")):
        return ("o",)
    if t.startswith(("std::vector<", "vector<")):
        return ("v",)
    if t in BOOLS:
        return ("b",)
    if t in STRINGS:
        return ("s",)
    if t in HANDLES or t in HANDLE_OWNERS:
        return ("h",)
    if t in NUMBERS:
        return NUMBER_LETTERS
    return None  # an object or a type the checker cannot tell


def follows(name, letters):
    if not name.startswith("m_"):
        return False
    rest = name[2:]
    for letter in letters:
        if letter == "":
            if re.match(r"^[a-z][a-z0-9]*(?:[A-Z]\w*)?$", rest) and not re.match(r"^(sz|[a-z])[A-Z]", rest):
                return True
        elif re.match(r"^" + letter + r"[A-Z0-9]", rest):
            return True
    return False


def bodies(lines):
    """Yields (line number, text, kind) of the lines directly inside a class
    or struct body; kind is "class" or "struct"."""
    stack = []  # one entry per open brace: "class", "struct" or None
    pending = None
    for number, raw in enumerate(lines, 1):
        text = re.sub(r"//.*", "", raw)
        text = re.sub(r'"(?:\\.|[^"\\])*"', '""', text)
        text = re.sub(r"'(?:\\.|[^'\\])*'", "''", text)
        opening = re.search(r"\b(class|struct)\s+(?:\w+\s+)*\w+(?:\s+final)?\s*(?::[^;{]*)?(\{|$)", text)
        if opening and ";" not in text.split("{")[0] and "enum" not in text.split(opening.group(1))[0]:
            pending = opening.group(1)
        inside = stack[-1] if stack else None
        if inside and text.count("{") == 0:
            yield number, raw, inside
        elif inside and "{" in text and text.strip().endswith(("};", "}")) and "(" not in text:
            yield number, raw, inside  # a member with a braced initialiser
        for ch in text:
            if ch == "{":
                stack.append(pending)
                pending = None
            elif ch == "}":
                if stack:
                    stack.pop()
        if ";" in text and not text.rstrip().endswith("{"):
            pending = None


# The names the wire format keeps (docs/DEVELOPING.md).
KEPT = {"m_iPos", "m_nExt", "m_nLen", "m_pData", "m_nCount", "m_bOwner", "m_bReadOnly",
        "dwValue1", "dwValue2", "dwValue3", "nCount", "pBytes"}
# The portable layer's copies of the platform's structures keep its names.
PLATFORM_COPIES = re.compile(r"^platform/host/host_\w+\.h$")


def check(path, rel):
    problems = []
    in_header = path.suffix == ".h"
    lines = path.read_text(encoding="utf-8", errors="replace").splitlines()
    for number, line, kind in bodies(lines):
        if SKIP_START.match(line) or "(" in line.split("=")[0].split("{")[0] or "operator" in line:
            continue
        m = DECL.match(line)
        if not m:
            continue
        type_text, name = m.group("type"), m.group("name")
        if type_text in {"return", "else", "delete", "new", "co_return", "goto"} or name in KEPT:
            continue
        if not name.startswith("m_") and kind == "struct" and not in_header:
            continue  # a struct one .cpp file knows may name its fields as locals
        letters = kind_letter(type_text, bool(m.group("array")))
        if letters is None:
            # An object, an enum or an alias (of a function pointer, say):
            # no letter, e for an enum, p for a pointer.
            if not follows(name, ("", "e", "p")):
                problems.append((number, name, type_text.strip(), suggest(name, ("",))))
            continue
        if not follows(name, letters):
            problems.append((number, name, type_text.strip(), suggest(name, letters)))
    return problems


def suggest(name, letters):
    stem = name[2:] if name.startswith("m_") else name
    m = re.match(r"^(sz|[a-z])([A-Z].*)$", stem) if name.startswith("m_") else None
    stem = m.group(2) if m else stem[:1].upper() + stem[1:]
    return " or ".join(("m_" + letter + stem) if letter else ("m_" + stem[:1].lower() + stem[1:]) for letter in letters)


def main(argv):
    ignored, roots = set(), []
    args = iter(argv)
    for arg in args:
        if arg == "--ignore":
            ignored.add(next(args))
        else:
            roots.append(arg)
    tree = pathlib.Path(__file__).resolve().parent.parent
    paths = []
    for root in roots or SOURCE_DIRS:
        base = tree / root if not pathlib.Path(root).is_absolute() else pathlib.Path(root)
        paths += [base] if base.is_file() else sorted(p for p in base.rglob("*") if p.suffix in {".h", ".cpp"})
    found = []
    for path in paths:
        rel = str(path.relative_to(tree)) if path.is_relative_to(tree) else str(path)
        if rel in ignored or PLATFORM_COPIES.match(rel):
            continue
        found += [(rel, *problem) for problem in check(path, rel) if f"{rel}:{problem[1]}" not in ignored]
    for rel, number, name, type_text, want in found:
        print(f"{rel}:{number}: {name} ({type_text}) -> {want}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
