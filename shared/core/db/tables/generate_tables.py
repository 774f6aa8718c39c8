#!/usr/bin/env python3
"""Writes the C++ table classes, row records and partial-row records of the
library database from the table definitions (*.tables) and the schema list.

Definition syntax, one item a line ('#' starts a comment; the file's first
comment line becomes the generated header's description):

  table <sql_name> <Name> row <RowRecord> [companion]
    key <column> [<column> ...]
    <column> <type> [null] [default <literal or (expression)>] [autoincrement] [constraint <text>]
    insert [<column> ... | *]      named insert constructor; the listed columns are its options
    companion-copywith <column> ...
    row-copywith <column> ...
    row-fromjson

Types: text integer real boolean datetime blob. Columns without `null` may
not be NULL. The schema list holds `<getter> <TableClass>` lines in order.
"""
import argparse
import pathlib
import re
import sys

CPP_TYPES = {
    "text": "QString",
    "integer": "qint64",
    "real": "double",
    "boolean": "bool",
    "datetime": "QDateTime",
    "blob": "QByteArray",
}


class DefinitionError(Exception):
    pass


def camel(name):
    parts = name.split("_")
    return parts[0] + "".join(p[:1].upper() + p[1:] for p in parts[1:])


class Column:
    def __init__(self, name, type_, nullable, default, autoincrement, constraint):
        self.name = name
        self.type = type_
        self.nullable = nullable
        self.default = default  # None, ("literal", text) or ("expr", text)
        self.autoincrement = autoincrement
        self.constraint = constraint
        self.field = camel(name)

    @property
    def cpp_type(self):
        base = CPP_TYPES[self.type]
        return f"std::optional<{base}>" if self.nullable else base

    @property
    def required(self):
        return not self.nullable and self.default is None and not self.autoincrement


class Table:
    def __init__(self, sql_name, name, row, has_companion, source):
        self.sql_name = sql_name
        self.name = name
        self.row = row
        self.has_companion = has_companion
        self.companion = name + "Companion" if has_companion else "NoCompanion"
        self.source = source
        self.columns = []
        self.key = []
        self.insert = None  # list of option columns when the named constructor exists
        self.companion_copywith = []
        self.row_copywith = []
        self.row_fromjson = False

    @property
    def schema(self):
        return self.name + "Schema"

    @property
    def table_class(self):
        return self.name + "Table"

    def column(self, name):
        for c in self.columns:
            if c.name == name:
                return c
        raise DefinitionError(f"{self.sql_name}: no column {name}")

    @property
    def has_rowid(self):
        single_integer = len(self.key) == 1 and self.column(self.key[0]).type == "integer"
        return self.has_companion and not single_integer


def parse_default(rest):
    rest = rest.lstrip()
    if rest.startswith("("):
        depth = 0
        for i, ch in enumerate(rest):
            depth += ch == "("
            depth -= ch == ")"
            if depth == 0:
                return ("expr", rest[1:i]), rest[i + 1:]
        raise DefinitionError("unbalanced default expression")
    if rest.startswith("'"):
        m = re.match(r"'((?:[^']|'')*)'", rest)
        if not m:
            raise DefinitionError("unterminated text default")
        return ("text", m.group(1).replace("''", "'")), rest[m.end():]
    token, _, tail = rest.partition(" ")
    return ("number", token), tail


def parse_column(table, line):
    words = line.split(None, 2)
    if len(words) < 2 or words[1] not in CPP_TYPES:
        raise DefinitionError(f"{table.sql_name}: bad column line: {line}")
    name, type_ = words[0], words[1]
    rest = words[2] if len(words) > 2 else ""
    nullable = autoincrement = False
    default = constraint = None
    while rest.strip():
        word, _, tail = rest.strip().partition(" ")
        if word == "null":
            nullable, rest = True, tail
        elif word == "autoincrement":
            autoincrement, rest = True, tail
        elif word == "default":
            default, rest = parse_default(tail)
        elif word == "constraint":
            constraint, rest = tail.strip(), ""
        else:
            raise DefinitionError(f"{table.sql_name}.{name}: unknown word {word}")
    table.columns.append(Column(name, type_, nullable, default, autoincrement, constraint))


def parse(path):
    tables, description, current = [], None, None
    for raw in path.read_text().splitlines():
        stripped = raw.strip()
        if stripped.startswith("#"):
            if description is None:
                description = stripped.lstrip("# ").strip()
            continue
        if not stripped:
            continue
        words = stripped.split()
        head = words[0]
        if head == "table":
            if len(words) < 5 or words[3] != "row":
                raise DefinitionError(f"bad table line: {stripped}")
            current = Table(words[1], words[2], words[4], "companion" in words[5:], path.stem)
            tables.append(current)
        elif current is None:
            raise DefinitionError(f"{path}: definition before any table")
        elif head == "key":
            current.key = words[1:]
        elif head == "insert":
            current.insert = words[1:]
        elif head == "companion-copywith":
            current.companion_copywith = words[1:]
        elif head == "row-copywith":
            current.row_copywith = words[1:]
        elif head == "row-fromjson":
            current.row_fromjson = True
        else:
            parse_column(current, stripped)
    for t in tables:
        finish(t)
    return description or path.stem, tables


def finish(t):
    auto = [c for c in t.columns if c.autoincrement]
    if auto and not t.key:
        t.key = [auto[0].name]
    if not t.key:
        raise DefinitionError(f"{t.sql_name}: no primary key")
    for k in t.key:
        t.column(k)
    if (t.insert is not None or t.companion_copywith) and not t.has_companion:
        raise DefinitionError(f"{t.sql_name}: insert or copy-with without a partial-row record")
    if t.insert == ["*"]:
        t.insert = [c.name for c in t.columns if not c.required]
    for name in (t.insert or []) + t.companion_copywith + t.row_copywith:
        if name != "rowid":
            t.column(name)


def value_type(table, name):
    return "qint64" if name == "rowid" else table.column(name).cpp_type


def field_of(table, name):
    return "rowid" if name == "rowid" else table.column(name).field


def default_expr(c):
    if c.default is None:
        return "SqlDefault::none()"
    kind, text = c.default
    if kind == "expr":
        return f"SqlDefault::sql(QStringLiteral({cpp_string(text)}))"
    if kind == "text":
        return f"SqlDefault::constant(SqlValue(QStringLiteral({cpp_string(text)})))"
    if c.type == "real":
        return f"SqlDefault::constant(SqlValue({float(text)!r}))"
    return f"SqlDefault::constant(SqlValue(qint64{{{int(text)}}}))"


def cpp_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def header(description, tables, name):
    out = [f"// {description}", f"// Written by generate_tables.py from {name}.tables; edit that file instead.",
           "#pragma once", "", '#include "shared/core/db/typed/table.h"', "", "namespace vn::db {", ""]
    for t in tables:
        out += row_declaration(t)
        if t.has_companion:
            out += companion_declaration(t)
        out += [f"struct {t.schema} {{", f"  using Row = {t.row};", f"  using Companion = {t.companion};",
                f"  static const RecordDescription<{t.row}, {t.companion}>& description();", "};",
                f"using {t.table_class} = Table<{t.schema}>;", ""]
    out += ["}  // namespace vn::db", ""]
    return "\n".join(out)


def row_declaration(t):
    out = []
    if t.row_copywith:
        out += ["// Absent keeps a field, present replaces it (a present null clears it).",
                f"struct {t.row}Changes {{"]
        out += [f"  Value<{value_type(t, n)}> {field_of(t, n)}{{}};" for n in t.row_copywith]
        out += ["};", ""]
    out += [f"struct {t.row} {{"]
    out += [f"  {c.cpp_type} {c.field}{{}};" for c in t.columns]
    out += ["", "  ColumnMap toColumns() const;", "  Json toJson() const;", "  QString toString() const;",
            "  size_t hashValue() const;", f"  bool operator==(const {t.row}& other) const;"]
    if t.row_fromjson:
        out.append(f"  static {t.row} fromJson(const Json& json);")
    if t.row_copywith:
        out += [f"  using Changes = {t.row}Changes;", f"  {t.row} copyWith(const Changes& changes) const;"]
    out += ["};", ""]
    return out


def companion_declaration(t):
    c = t.companion
    out = []
    if t.insert is not None:
        out += [f"// The optional columns of {c}::insert, absent unless given.", f"struct {c}InsertOptions {{"]
        out += [f"  Value<{value_type(t, n)}> {field_of(t, n)}{{}};" for n in t.insert]
        out += ["};", ""]
    if t.companion_copywith:
        out += ["// Each given value replaces the field, an absent one included; std::nullopt means not given.",
                f"struct {c}Changes {{"]
        out += [f"  std::optional<Value<{value_type(t, n)}>> {field_of(t, n)}{{}};" for n in t.companion_copywith]
        out += ["};", ""]
    out += [f"struct {c} {{"]
    out += [f"  Value<{col.cpp_type}> {col.field}{{}};" for col in t.columns]
    if t.has_rowid:
        out.append("  Value<qint64> rowid{};")
    if t.insert is not None:
        required = [col for col in t.columns if col.required]
        params = ", ".join(f"{col.cpp_type} {col.field}" for col in required)
        out += ["", f"  using InsertOptions = {c}InsertOptions;",
                f"  static {c} insert({params}, const InsertOptions& options = {{}});"]
    if t.companion_copywith:
        out += [f"  using Changes = {c}Changes;", f"  {c} copyWith(const Changes& changes) const;"]
    out += ["", "  ColumnMap toColumns() const;", "  QString toString() const;", "  size_t hashValue() const;",
            f"  bool operator==(const {c}& other) const;", "};", ""]
    return out


def source(tables, name):
    out = [f"// Written by generate_tables.py from {name}.tables; edit that file instead.",
           f'#include "shared/core/db/tables/{name}.h"', "", "namespace vn::db {", ""]
    for t in tables:
        out += description_definition(t)
        d = f"{t.schema}::description()"
        r = t.row
        out += [f"ColumnMap {r}::toColumns() const {{ return rowToColumns({d}, *this); }}",
                f"Json {r}::toJson() const {{ return rowToJson({d}, *this); }}",
                f"QString {r}::toString() const {{ return rowText({d}, *this); }}",
                f"size_t {r}::hashValue() const {{ return rowHash({d}, *this); }}",
                f"bool {r}::operator==(const {r}& other) const {{ return rowEquals({d}, *this, other); }}"]
        if t.row_fromjson:
            out.append(f"{r} {r}::fromJson(const Json& json) {{ return rowFromJson({d}, json); }}")
        if t.row_copywith:
            out += [f"{r} {r}::copyWith(const Changes& changes) const {{", f"  {r} copy = *this;"]
            for n in t.row_copywith:
                f = field_of(t, n)
                out.append(f"  if (changes.{f}.present()) copy.{f} = changes.{f}.value();")
            out += ["  return copy;", "}"]
        if t.has_companion:
            out += companion_definitions(t, d)
        out.append("")
    out += ["}  // namespace vn::db", ""]
    return "\n".join(out)


def description_definition(t):
    out = [f"const RecordDescription<{t.row}, {t.companion}>& {t.schema}::description() {{",
           f"  static const RecordDescription<{t.row}, {t.companion}> description = [] {{",
           f"    RecordDescription<{t.row}, {t.companion}> d;",
           f"    d.sqlName = QStringLiteral({cpp_string(t.sql_name)});",
           f"    d.rowName = QStringLiteral({cpp_string(t.row)});",
           f"    d.companionName = QStringLiteral({cpp_string(t.companion if t.has_companion else '')});",
           "    d.primaryKey = {" + ", ".join(f"QStringLiteral({cpp_string(k)})" for k in t.key) + "};",
           "    d.fields = {"]
    for c in t.columns:
        members = f"&{t.row}::{c.field}" + (f", &{t.companion}::{c.field}" if t.has_companion else "")
        constraint = f"QStringLiteral({cpp_string(c.constraint)})" if c.constraint else "QString()"
        auto = "true" if c.autoincrement else "false"
        out.append(f"        field<{members}>(column({cpp_string(c.name)}, {default_expr(c)}, {constraint}, {auto})),")
    out.append("    };")
    if t.has_rowid:
        out.append(f"    d.companionRowid = [](const {t.companion}& c) {{ return &c.rowid; }};")
    out += ["    return d;", "  }();", "  return description;", "}", ""]
    return out


def companion_definitions(t, d):
    c = t.companion
    out = []
    if t.insert is not None:
        required = [col for col in t.columns if col.required]
        params = ", ".join(f"{col.cpp_type} {col.field}" for col in required)
        out += [f"{c} {c}::insert({params}, const InsertOptions& options) {{", f"  {c} row;"]
        out += [f"  row.{col.field} = std::move({col.field});" for col in required]
        out += [f"  row.{field_of(t, n)} = options.{field_of(t, n)};" for n in t.insert]
        out += ["  return row;", "}"]
    if t.companion_copywith:
        out += [f"{c} {c}::copyWith(const Changes& changes) const {{", f"  {c} copy = *this;"]
        for n in t.companion_copywith:
            f = field_of(t, n)
            out.append(f"  if (changes.{f}) copy.{f} = *changes.{f};")
        out += ["  return copy;", "}"]
    out += [f"ColumnMap {c}::toColumns() const {{ return companionToColumns({d}, *this); }}",
            f"QString {c}::toString() const {{ return companionText({d}, *this); }}",
            f"size_t {c}::hashValue() const {{ return companionHash({d}, *this); }}",
            f"bool {c}::operator==(const {c}& other) const {{ return companionEquals({d}, *this, other); }}"]
    return out


def schema_files(entries, by_class):
    includes = sorted({by_class[cls].source for _, cls in entries})
    h = ["// The table objects of the library database, one per SQL table, in schema-list order.",
         "// Written by generate_tables.py from schema.list; edit that file instead.", "#pragma once", "",
         '#include "shared/core/db/database.h"']
    h += [f'#include "shared/core/db/tables/{name}.h"' for name in includes]
    h += ["", "namespace vn::db {", "", "class AppDatabaseTables : public Database {", " public:",
          "  using Database::Database;", ""]
    h += [f"  {cls}& {getter}();" for getter, cls in entries]
    h += ["", "  // The table objects in schema-list order; new databases create them in this order.",
          "  std::vector<const TableInfo*> allSchemaEntities() override;", "", " private:"]
    h += [f"  std::unique_ptr<{cls}> {getter}_;" for getter, cls in entries]
    h += ["};", "", "}  // namespace vn::db", ""]
    cpp = ["// Written by generate_tables.py from schema.list; edit that file instead.",
           '#include "shared/core/db/tables/app_database_tables.h"', "", "namespace vn::db {", "", "namespace {", "",
           "// Made on first use and kept for the database's life.", "template <class T>",
           "T& lazily(std::unique_ptr<T>& slot) {", "  if (!slot) slot = std::make_unique<T>();", "  return *slot;",
           "}", "", "}  // namespace", ""]
    cpp += [f"{cls}& AppDatabaseTables::{getter}() {{ return lazily({getter}_); }}" for getter, cls in entries]
    cpp += ["", "std::vector<const TableInfo*> AppDatabaseTables::allSchemaEntities() {", "  return {"]
    cpp += [f"      &{getter}()," for getter, _ in entries]
    cpp += ["  };", "}", "", "}  // namespace vn::db", ""]
    return "\n".join(h), "\n".join(cpp)


def write(path, text):
    path.parent.mkdir(parents=True, exist_ok=True)
    if not path.exists() or path.read_text() != text:
        path.write_text(text)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--schema", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("definitions", nargs="+")
    args = ap.parse_args()
    out = pathlib.Path(args.out)
    by_class = {}
    try:
        for d in args.definitions:
            path = pathlib.Path(d)
            description, tables = parse(path)
            write(out / f"{path.stem}.h", header(description, tables, path.stem))
            write(out / f"{path.stem}.cpp", source(tables, path.stem))
            for t in tables:
                by_class[t.table_class] = t
        entries = []
        for raw in pathlib.Path(args.schema).read_text().splitlines():
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            getter, cls = line.split()
            if cls not in by_class:
                raise DefinitionError(f"schema list names unknown table class {cls}")
            entries.append((getter, cls))
        h, cpp = schema_files(entries, by_class)
        write(out / "app_database_tables.h", h)
        write(out / "app_database_tables.cpp", cpp)
    except DefinitionError as e:
        print(f"generate_tables.py: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
