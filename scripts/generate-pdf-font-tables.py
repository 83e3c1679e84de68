#!/usr/bin/python3
"""Writes the constant tables of the PDF library's font code:

- src/velPdf/GlyphList.cpp: the Adobe Glyph List 2.0 (4,281 names with their Unicode
  text as UTF-16), the ITC Zapf Dingbats glyph list (201 names, one UTF-16 code unit
  each, without "space"), and the StandardEncoding, WinAnsiEncoding and
  MacRomanEncoding columns of ISO 32000-1 Annex D, 256 names each ("" for no glyph).
- src/velPdf/FontData.cpp: the 258 glyph names of the standard Macintosh glyph order
  (TrueType "post" formats 1 and 2), the 391 standard strings of CFF (Adobe TN 5176
  Appendix A), the CFF Standard Encoding as string ids per code (Appendix B) and the
  Expert and Expert Subset charsets as string ids per glyph (Appendix C).

Sources, all as Debian installs them (run with Debian's /usr/bin/python3, which sees
python3-fonttools):
- fontTools.agl.LEGACY_AGL2UV (AGL 2.0), fontTools.encodings.StandardEncoding and
  MacRoman, fontTools.ttLib.standardGlyphOrder, fontTools.cffLib.cffStandardStrings,
  cffIExpertStrings and cffExpertSubsetStrings;
- WinAnsi: Python's cp1252 codec, each character named by fontTools' AGLFN names;
- Zapf Dingbats: the glyph names of the ZapfDingbats font's built-in encoding (the URW
  D050000L.afm of fonts-urw-base35) joined by code with Apple's Dingbats-to-Unicode
  mapping (Perl Encode's MacDingbats table), since fontTools carries no Dingbats list.

Our deliberate choices against the bare sources are applied below and checked:
- WinAnsi: code 160 is "space" and 173 "hyphen" (ISO 32000-1 Annex D notes); 178, 179
  and 185 are "uni00B2", "uni00B3", "uni00B9"; 127, the undefined cp1252 codes and 0-31
  are empty (no bullet substitution).
- MacRoman: fontTools' table already holds Mac OS Roman's full 256 names (202
  "nbspace", the mathematical symbols, 127 "DEL", the control names at 0-31); the
  script asserts them.
"""
import pathlib
import subprocess
import sys

from fontTools import agl
from fontTools.cffLib import cffExpertSubsetStrings, cffIExpertStrings, cffStandardStrings
from fontTools.encodings.MacRoman import MacRoman
from fontTools.encodings.StandardEncoding import StandardEncoding
from fontTools.ttLib.standardGlyphOrder import standardGlyphOrder

root = pathlib.Path(__file__).resolve().parent.parent
# Usage: generate-pdf-font-tables.py [--out FOLDER] [D050000L.afm]; the tests write into a
# temporary folder and compare with the committed files.
args = sys.argv[1:]
out_dir = root / 'src/velPdf'
if args[:1] == ['--out']:
    out_dir = pathlib.Path(args[1])
    args = args[2:]
DINGBATS_AFM = pathlib.Path(args[0] if args else '/usr/share/fonts/type1/urw-base35/D050000L.afm')


def utf16(text):
    units = []
    for ch in text:
        cp = ord(ch)
        if cp > 0xFFFF:
            cp -= 0x10000
            units += [0xD800 + (cp >> 10), 0xDC00 + (cp & 0x3FF)]
        else:
            units.append(cp)
    return units


def u16_literal(units):
    return 'u"' + ''.join('\\x%04X' % u for u in units) + '"'


def ordinal_key(name):
    return utf16(name)


def glyph_list():
    entries = sorted(agl.LEGACY_AGL2UV.items(), key=lambda e: ordinal_key(e[0]))
    assert len(entries) == 4281, len(entries)
    assert sum(1 for _, cps in entries if len(cps) > 1) == 81
    return [(name, utf16(''.join(chr(c) for c in cps))) for name, cps in entries]


def dingbats_list():
    code_to_name = {}
    for line in DINGBATS_AFM.read_text(encoding='latin-1').splitlines():
        if not line.startswith('C '):
            continue
        fields = [f.strip() for f in line.split(';')]
        code = int(fields[0].split()[1])
        name = next(f.split()[1] for f in fields if f.startswith('N '))
        if code >= 0:
            code_to_name[code] = name
    script = ('use Encode; for $c (0..255) { $s = decode("MacDingbats", chr($c)); '
              'printf "%d %s\\n", $c, join(",", map { sprintf "%X", ord } split //, $s) }')
    out = subprocess.run(['perl', '-e', script], check=True, capture_output=True, text=True).stdout
    entries = {}
    for line in out.splitlines():
        code, _, text = line.partition(' ')
        code = int(code)
        name = code_to_name.get(code)
        if name is None or name == 'space' or not text:
            continue
        units = [int(u, 16) for u in text.split(',')]
        assert len(units) == 1 and units[0] <= 0xFFFF, (name, units)
        entries[name] = units[0]
    expected = {'a%d' % i for i in range(1, 207)} - {'a80', 'a113', 'a114', 'a115', 'a116'}
    assert set(entries) == expected, sorted(set(entries) ^ expected)
    assert entries['a1'] == 0x2701
    return sorted(entries.items(), key=lambda e: ordinal_key(e[0]))


def no_notdef(names):
    return ['' if n == '.notdef' else n for n in names]


def standard():
    table = no_notdef(StandardEncoding)
    assert len(table) == 256 and sum(1 for n in table if n) == 149
    return table


def win_ansi():
    table = [''] * 256
    for code in range(32, 256):
        if code == 127:
            continue
        try:
            ch = bytes([code]).decode('cp1252')
        except UnicodeDecodeError:
            continue
        table[code] = agl.UV2AGL.get(ord(ch), '')
    table[160] = 'space'
    table[173] = 'hyphen'
    table[178], table[179], table[185] = 'uni00B2', 'uni00B3', 'uni00B9'
    for code in [127, 129, 141, 143, 144, 157] + list(range(32)):
        assert table[code] == '', code
    assert all(table[c] for c in range(32, 256) if c not in (127, 129, 141, 143, 144, 157))
    return table


def mac_roman():
    table = no_notdef(MacRoman)
    expected = {202: 'nbspace', 173: 'notequal', 176: 'infinity', 178: 'lessequal', 179: 'greaterequal',
                182: 'partialdiff', 183: 'summation', 184: 'product', 185: 'pi', 186: 'integral',
                189: 'Omega', 195: 'radical', 197: 'approxequal', 198: 'Delta', 215: 'lozenge',
                240: 'apple', 127: 'DEL', 0: 'NUL', 31: 'US', 21: 'onehalf'}
    for code, name in expected.items():
        assert table[code] == name, (code, table[code])
    assert all(table)
    return table


def name_array(out, cname, names):
    out.append('const char* const %s[256] = {' % cname)
    for i in range(0, 256, 8):
        out.append('    ' + ' '.join('"%s",' % n for n in names[i:i + 8]))
    out.append('};')
    out.append('')


def write_glyph_list():
    glyphs = glyph_list()
    dingbats = dingbats_list()
    out = ['// Generated by scripts/generate-pdf-font-tables.py from fontTools\' tables; do not edit.',
           '',
           '#include "velPdf/GlyphList.h"',
           '',
           'namespace velPdf {',
           '',
           'const int PdfGlyphListCount = %d;' % len(glyphs),
           '',
           '// Names in ordinal order, for bisection.',
           'const char* const PdfGlyphListNames[%d] = {' % len(glyphs)]
    for name, _ in glyphs:
        out.append('    "%s",' % name)
    out.append('};')
    out.append('')
    out.append('const char16_t* const PdfGlyphListTexts[%d] = {' % len(glyphs))
    for _, units in glyphs:
        out.append('    %s,' % u16_literal(units))
    out.append('};')
    out.append('')
    out.append('const int PdfDingbatsGlyphCount = %d;' % len(dingbats))
    out.append('')
    out.append('const char* const PdfDingbatsGlyphNames[%d] = {' % len(dingbats))
    for name, _ in dingbats:
        out.append('    "%s",' % name)
    out.append('};')
    out.append('')
    out.append('const char16_t PdfDingbatsGlyphCodes[%d] = {' % len(dingbats))
    for i in range(0, len(dingbats), 10):
        out.append('    ' + ' '.join('0x%04X,' % cp for _, cp in dingbats[i:i + 10]))
    out.append('};')
    out.append('')
    name_array(out, 'PdfStandardEncodingNames', standard())
    name_array(out, 'PdfWinAnsiEncodingNames', win_ansi())
    name_array(out, 'PdfMacRomanEncodingNames', mac_roman())
    out.append('}')
    (out_dir / 'GlyphList.cpp').write_text('\n'.join(out) + '\n')


def write_font_data():
    assert len(standardGlyphOrder) == 258 and len(cffStandardStrings) == 391
    out = ['// Generated by scripts/generate-pdf-font-tables.py from fontTools\' tables; do not edit.',
           '',
           '#include "velPdf/FontData.h"',
           '',
           'namespace velPdf {',
           '',
           'const char* const PdfMacGlyphNames[258] = {']
    for i in range(0, 258, 6):
        out.append('    ' + ' '.join('"%s",' % n for n in standardGlyphOrder[i:i + 6]))
    out.append('};')
    out.append('')
    out.append('const char* const PdfCffStandardStrings[391] = {')
    for i in range(0, 391, 6):
        out.append('    ' + ' '.join('"%s",' % n for n in cffStandardStrings[i:i + 6]))
    out.append('};')
    out.append('')
    sid = {name: i for i, name in enumerate(cffStandardStrings)}
    encoding = [0 if n == '.notdef' else sid[n] for n in StandardEncoding]
    assert len(encoding) == 256 and sum(1 for v in encoding if v) == 149
    for cname, values in (('PdfCffStandardEncoding', encoding),
                          ('PdfCffExpertCharset', [sid[n] for n in cffIExpertStrings]),
                          ('PdfCffExpertSubsetCharset', [sid[n] for n in cffExpertSubsetStrings])):
        out.append('const uint16_t %s[%d] = {' % (cname, len(values)))
        for i in range(0, len(values), 16):
            out.append('    ' + ' '.join('%d,' % v for v in values[i:i + 16]))
        out.append('};')
        out.append('')
    out.append('}')
    (out_dir / 'FontData.cpp').write_text('\n'.join(out) + '\n')


write_glyph_list()
write_font_data()
