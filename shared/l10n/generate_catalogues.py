#!/usr/bin/env python3
"""Generates the string catalogue's C++ classes from the catalogue data files.

Every catalogue file holds its locale code, the plural forms its plural messages
carry, and its messages; the English file also declares every message's
parameters. A regional file names its language's file as parent and holds only
the messages it overrides. The generator checks that every language catalogue
has every message, with the same parameters, and stops the build otherwise.
"""
import argparse
import json
import pathlib
import re
import sys

PLACE = re.compile(r"\{([A-Za-z][A-Za-z0-9]*)\}")
FORMS = ["zero", "one", "two", "few", "many", "other"]
# Forms for an exact small count may spell the number out instead of showing it.
WORDED_FORMS = {"zero", "one", "two"}


def fail(msg):
    print(f"catalogue error: {msg}", file=sys.stderr)
    sys.exit(1)


def class_name(code):
    return "AppLocalizations" + "".join(p[:1].upper() + p[1:].lower() for p in code.split("_"))


def cpp_string(text):
    out = []
    for ch in text:
        if ch in '\\"':
            out.append("\\" + ch)
        elif ch == "\n":
            out.append("\\n")
        else:
            out.append(ch)
    return 'QStringLiteral("' + "".join(out) + '")'


def concat(template, params, where):
    """C++ expression that builds `template` with its named places filled."""
    parts, pos, used = [], 0, set()
    for m in PLACE.finditer(template):
        if m.start() > pos:
            parts.append(cpp_string(template[pos:m.start()]))
        name = m.group(1)
        if name not in params:
            fail(f"{where}: unknown parameter {{{name}}}")
        used.add(name)
        parts.append(name if params[name] == "text" else f"QString::number({name})")
        pos = m.end()
    if pos < len(template) or not parts:
        parts.append(cpp_string(template[pos:]))
    if len(parts) == 1 and parts[0] in params:
        return f"QString({parts[0]})", used
    if not parts[0].startswith("QString"):
        parts[0] = f"QString({parts[0]})"
    return " + ".join(parts), used


def load(path):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError) as e:
        fail(f"{path}: {e}")


def signature(name, params):
    args = ", ".join(("const QString& " if t == "text" else "int ") + p for p, t in params.items())
    return f"QString {name}({args}) const"


def check_message(code, key, value, params, forms, where):
    if isinstance(value, dict):
        if set(value) != set(forms):
            fail(f"{where}: plural forms {sorted(value)} differ from the catalogue's {forms}")
        for form, text in value.items():
            _, used = concat(text, params, f"{where}.{form}")
            need = set(params) - ({"count"} if form in WORDED_FORMS else set())
            if not need <= used:
                fail(f"{where}.{form}: parameters {sorted(need - used)} unused")
    else:
        _, used = concat(value, params, where)
        if used != set(params):
            fail(f"{where}: parameters {sorted(set(params) - used)} unused")


def body(key, value, params):
    if not isinstance(value, dict):
        return f"  return {concat(value, params, key)[0]};\n"
    mask = " | ".join(f"PluralForms::{f}" for f in FORMS if f in value)
    out = [f"  switch (selectPluralForm(localeName(), count, {mask})) {{\n"]
    for form in FORMS:
        if form in value and form != "other":
            out.append(f"    case PluralForm::{form}:\n      return {concat(value[form], params, key)[0]};\n")
    out.append(f"    default:\n      return {concat(value['other'], params, key)[0]};\n  }}\n")
    return "".join(out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--catalogues", required=True)
    ap.add_argument("--header", required=True)
    ap.add_argument("--source", required=True)
    ap.add_argument("--inspect-header", required=True)
    ap.add_argument("--inspect-source", required=True)
    a = ap.parse_args()

    files = sorted(pathlib.Path(a.catalogues).glob("*.json"))
    cats = {}
    for f in files:
        data = load(f)
        code = data.get("localeName")
        if code != f.stem:
            fail(f"{f.name}: localeName {code!r} does not match the file name")
        cats[code] = data
    if "en" not in cats:
        fail("no English catalogue")
    en = cats["en"]
    params = {k: en.get("params", {}).get(k, {}) for k in en["messages"]}
    order = list(en["messages"])
    plural = {k for k, v in en["messages"].items() if isinstance(v, dict)}

    for code, data in cats.items():
        parent = data.get("parent")
        msgs = data["messages"]
        if parent:
            if parent not in cats or cats[parent].get("parent"):
                fail(f"{code}: parent {parent!r} is not a language catalogue")
            forms = data.get("pluralForms", cats[parent]["pluralForms"])
        else:
            forms = data["pluralForms"]
            missing = [k for k in order if k not in msgs]
            if missing:
                fail(f"{code}: missing messages {missing}")
        extra = [k for k in msgs if k not in params]
        if extra:
            fail(f"{code}: unknown messages {extra}")
        for k, v in msgs.items():
            if (k in plural) != isinstance(v, dict):
                fail(f"{code}.{k}: plural shape differs from English")
            check_message(code, k, v, params[k], forms, f"{code}.{k}")

    def ordered():
        langs = sorted(c for c in cats if not cats[c].get("parent"))
        regions = sorted(c for c in cats if cats[c].get("parent"))
        return langs + regions

    h = ["// Generated from the catalogue data files; do not edit.\n#pragma once\n\n",
         "#include <QString>\n\n#include \"shared/l10n/plural.h\"\n\nnamespace vn::l10n {\n\n",
         "// The catalogue interface: one operation per message.\nclass AppLocalizations {\n public:\n",
         "  explicit AppLocalizations(QString localeName) : localeName_(std::move(localeName)) {}\n",
         "  virtual ~AppLocalizations() = default;\n",
         "  // The catalogue's own code (\"en\", \"es_ES\"), not the locale that was asked for.\n",
         "  const QString& localeName() const { return localeName_; }\n\n"]
    for k in order:
        h.append(f"  virtual {signature(k, params[k])} = 0;\n")
    h.append("\n private:\n  QString localeName_;\n};\n\n")
    src = ["// Generated from the catalogue data files; do not edit.\n",
           "#include \"shared/l10n/app_localizations_catalogues.h\"\n\nnamespace vn::l10n {\n"]
    for code in ordered():
        data = cats[code]
        cls = class_name(code)
        base = class_name(data["parent"]) if data.get("parent") else "AppLocalizations"
        keys = [k for k in order if k in data["messages"]]
        h.append(f"class {cls} : public {base} {{\n public:\n")
        h.append(f"  explicit {cls}(QString localeName = QStringLiteral(\"{code}\")) : {base}(std::move(localeName)) {{}}\n")
        for k in keys:
            h.append(f"  {signature(k, params[k])} override;\n")
        h.append("};\n\n")
        src.append(f"\n// {code}\n")
        for k in keys:
            sig = signature(k, params[k]).replace(f"QString {k}(", f"QString {cls}::{k}(", 1)
            src.append(f"{sig} {{\n{body(k, data['messages'][k], params[k])}}}\n")
    h.append("}  // namespace vn::l10n\n")
    src.append("\n}  // namespace vn::l10n\n")

    ih = ["// Generated: every message of a catalogue rendered with caller-chosen arguments.\n#pragma once\n\n",
          "#include <QString>\n#include <QStringList>\n\n#include <functional>\n#include <utility>\n#include <vector>\n\n",
          "#include \"shared/l10n/app_localizations_catalogues.h\"\n\nnamespace vn::l10n {\n\n",
          "struct RenderedMessage {\n  QString name;\n  QStringList textParams;\n  QStringList intParams;\n  QString text;\n};\n\n",
          "// Calls every message in declaration order; `text` and `integer` give each parameter's value by name.\n",
          "std::vector<RenderedMessage> renderAllMessages(const AppLocalizations& l,\n"
          "    const std::function<QString(const QString&)>& text, const std::function<int(const QString&)>& integer);\n\n",
          "}  // namespace vn::l10n\n"]
    isrc = ["// Generated from the catalogue data files; do not edit.\n",
            "#include \"shared/l10n/app_localizations_inspect.h\"\n\nnamespace vn::l10n {\n\n",
            "std::vector<RenderedMessage> renderAllMessages(const AppLocalizations& l,\n"
            "    const std::function<QString(const QString&)>& text, const std::function<int(const QString&)>& integer) {\n",
            "  std::vector<RenderedMessage> out;\n"]
    for k in order:
        p = params[k]
        args = ", ".join(f"text(QStringLiteral(\"{n}\"))" if t == "text" else f"integer(QStringLiteral(\"{n}\"))"
                         for n, t in p.items())
        tl = ", ".join(f"QStringLiteral(\"{n}\")" for n, t in p.items() if t == "text")
        il = ", ".join(f"QStringLiteral(\"{n}\")" for n, t in p.items() if t != "text")
        isrc.append(f"  out.push_back({{QStringLiteral(\"{k}\"), {{{tl}}}, {{{il}}}, l.{k}({args})}});\n")
    isrc.append("  return out;\n}\n\n}  // namespace vn::l10n\n")

    for path, parts in ((a.header, h), (a.source, src), (a.inspect_header, ih), (a.inspect_source, isrc)):
        p = pathlib.Path(path)
        p.parent.mkdir(parents=True, exist_ok=True)
        text = "".join(parts)
        if not p.exists() or p.read_text(encoding="utf-8") != text:
            tmp = p.with_suffix(p.suffix + ".tmp")
            tmp.write_text(text, encoding="utf-8")
            tmp.replace(p)


if __name__ == "__main__":
    main()
