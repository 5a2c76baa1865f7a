/*
 * Reads and writes INI text laid out as Qt's settings files are. ParseIni splits the text into
 * sections and keys, joins them as "section/key", decodes %XX in keys and, through ValueOf, quotes
 * and backslash escapes in values. ValueOf marks whether a value is a plain string: a comma list
 * or a value starting with a lone '@' is not. FormatIni writes a map back, with a header whenever
 * the section changes, and quotes any value IsPlain refuses, doubling a leading '@' so that
 * ParseIni restores it.
 */
#include "IniText.h"

#include <QStringList>

namespace {

// -1 for anything else; callers test for >= 0.
int HexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') {
        return u - '0';
    }
    if (u >= 'a' && u <= 'f') {
        return u - 'a' + 10;
    }
    if (u >= 'A' && u <= 'F') {
        return u - 'A' + 10;
    }
    return -1;
}

char16_t NamedEscape(char16_t c) {
    switch (c) {
        case 'a':
            return '\a';
        case 'b':
            return '\b';
        case 'f':
            return '\f';
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        case 'v':
            return '\v';
        default:
            return c;  // \" \' \\ \? \; \, and any other: the character itself
    }
}

// One item of a value as it is built: spaces outside quotes at either end
// do not count.
class Item {
  public:
    // Spaces are added but kept_ moves only past significant characters, so Take drops trailing
    // spaces: "  a b  " gives "a b".
    void Add(QChar c, bool significant) {
        if (!significant && text_.isEmpty()) {
            return;  // leading space
        }
        text_ += c;
        if (significant) {
            kept_ = text_.size();
        }
    }
    // The spaces so far count: they are inside quotes.
    void Mark() { kept_ = text_.size(); }
    // Resets for the next item after a comma.
    QString Take() {
        QString text = text_.left(kept_);
        text_.clear();
        kept_ = 0;
        return text;
    }

  private:
    QString text_;
    qsizetype kept_ = 0;
};

// A value's items, unescaped.
QStringList Unescape(const QString& value) {
    // Each quote toggles quoting and marks the spaces so far as kept: ` " a " ` gives " a ". A
    // comma outside quotes ends an item, so `a, "b,c"` gives "a" and "b,c".
    QStringList items;
    Item item;
    bool quoted = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == u'"') {
            quoted = !quoted;
            item.Mark();
            continue;
        }
        if (c == u',' && !quoted) {
            items.append(item.Take());
            continue;
        }
        if (c != u'\\') {
            item.Add(c, quoted || !c.isSpace());
            continue;
        }
        // A backslash at the very end is dropped.
        if (++i >= value.size()) {
            break;
        }
        const QChar next = value[i];
        // Takes every hex digit that follows: \x41 gives 'A'. Past four digits only the low 16
        // bits remain. An \x with no digit after it falls to NamedEscape and gives 'x'.
        if (next == u'x' && i + 1 < value.size() && HexDigit(value[i + 1]) >= 0) {
            char16_t code = 0;
            while (i + 1 < value.size() && HexDigit(value[i + 1]) >= 0) {
                code = static_cast<char16_t>(code * 16 + HexDigit(value[++i]));
            }
            item.Add(QChar(code), true);
        } else if (next >= u'0' && next <= u'7') {
            char16_t code = static_cast<char16_t>(next.unicode() - '0');
            while (i + 1 < value.size() && value[i + 1] >= u'0' && value[i + 1] <= u'7') {
                code = static_cast<char16_t>(code * 8 + (value[++i].unicode() - '0'));
            }
            item.Add(QChar(code), true);
        } else {
            item.Add(QChar(NamedEscape(next.unicode())), true);
        }
    }
    items.append(item.Take());
    return items;
}

// More than one item is joined back with ", " and flagged as not plain. "@@x" gives "@x" flagged
// plain, while "@x" keeps its '@' and is flagged not plain.
IniValue ValueOf(const QString& written) {
    const QStringList items = Unescape(written);
    if (items.size() != 1) {
        return {items.join(QStringLiteral(", ")), false};
    }
    const QString& item = items.front();
    if (item.startsWith(QLatin1String("@@"))) {
        return {item.mid(1), true};
    }
    return {item, !item.startsWith(u'@')};
}

// Qt writes a key's characters other than letters, digits, '-', '.', '_'
// and '/' as %XX.
QString UnescapeKey(const QString& key) {
    // "%41" gives 'A'; a '%' without two hex digits after it stays as it is.
    QString plain;
    for (qsizetype i = 0; i < key.size(); ++i) {
        if (key[i] == u'%' && i + 2 < key.size() && HexDigit(key[i + 1]) >= 0 &&
            HexDigit(key[i + 2]) >= 0) {
            plain += QChar(static_cast<char16_t>(HexDigit(key[i + 1]) * 16 + HexDigit(key[i + 2])));
            i += 2;
        } else {
            plain += key[i];
        }
    }
    return plain;
}

// Empty values and values starting with '@' are quoted, so both read back unchanged.
bool IsPlain(const QString& value) {
    if (value.isEmpty() || value.startsWith(u'@')) {
        return false;
    }
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                        (u >= '0' && u <= '9') || u == '.' || u == '_' || u == '-' || u == '/';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Whether text[i] is half of a surrogate pair: UTF-8 holds the pair as one
// character.
bool InPair(const QString& text, qsizetype i) {
    const QChar c = text[i];
    return (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ||
           (c.isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate());
}

// Quoted, with '"' and '\' escaped, and control characters and lone
// surrogates (the bytes of a name that are no UTF-8, app/names/LocalNames.h)
// as \xHH; a hex digit right after such an escape is escaped too, since the
// escape takes every hex digit that follows it.
QByteArray Quoted(const QString& value) {
    // A leading '@' is doubled: "@x" becomes "\"@@x\"", which ValueOf reads back as "@x".
    QByteArray out = "\"";
    bool afterHex = false;
    const QString text = value.startsWith(u'@') ? u'@' + value : value;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f || (c.isSurrogate() && !InPair(text, i)) ||
            (afterHex && HexDigit(c) >= 0)) {
            // Lower-case hex with no padding: 0x01 gives \x1, and an 'a' right after it gives
            // \x61.
            out += "\\x" + QByteArray::number(u, 16);
            afterHex = true;
            continue;
        }
        afterHex = false;
        if (u == '"' || u == '\\') {
            out += '\\';
        }
        // Both halves of a pair are written together as one UTF-8 character.
        if (c.isHighSurrogate()) {
            out += QStringView(text).sliced(i, 2).toUtf8();
            ++i;
        } else {
            out += QStringView(text).sliced(i, 1).toUtf8();
        }
    }
    return out + '"';
}

}  // namespace

// trimmed also drops a '\r' before each '\n'. When a key appears twice, the later line wins.
IniText ParseIni(QByteArrayView bytes) {
    IniText ini;
    QString section;
    for (const QString& rawLine : QString::fromUtf8(bytes).split(u'\n')) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#')) {
            continue;
        }
        if (line.startsWith(u'[')) {
            // "[]" counts as a bad line. A [General] section in any case holds top-level keys.
            if (!line.endsWith(u']') || line.size() < 3) {
                ++ini.badLines;
                continue;
            }
            section = UnescapeKey(line.mid(1, line.size() - 2).trimmed());
            if (section.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0) {
                section.clear();
            }
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        const QString key = UnescapeKey(line.left(equals).trimmed());
        // A line with no '=' or with an empty key counts as bad and is skipped.
        if (equals < 0 || key.isEmpty()) {
            ++ini.badLines;
            continue;
        }
        ini.values[section.isEmpty() ? key : section + u'/' + key] = ValueOf(line.mid(equals + 1));
    }
    return ini;
}

// The map is sorted by key. A header is written whenever a key's section differs from the one
// before it, with a blank line before each header after the first; top-level keys go under
// [General].
QByteArray FormatIni(const std::map<QString, QString>& values) {
    QByteArray out;
    QString section;
    for (const auto& [key, value] : values) {
        const qsizetype slash = key.lastIndexOf(u'/');
        const QString keySection = slash < 0 ? QString() : key.left(slash);
        if (out.isEmpty() || keySection != section) {
            if (!out.isEmpty()) {
                out += '\n';
            }
            section = keySection;
            out += '[' + (section.isEmpty() ? QByteArray("General") : section.toUtf8()) + "]\n";
        }
        out += key.mid(slash + 1).toUtf8() + '=' +
               (IsPlain(value) ? value.toUtf8() : Quoted(value)) + '\n';
    }
    return out;
}
