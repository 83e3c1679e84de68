#!/usr/bin/python3
"""Writes the flat OpenDocument text (.fodt) of the form the LibreOffice form tests convert
to PDF: text, multiline, five-character, password, check box, radio group (small, large),
combo box (Red, Green) and list box (Apple, Pear) fields. lo_form.py OUT.fodt"""
import sys

NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:ooo="http://openoffice.org/2004/office" '
      'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
      'xmlns:form="urn:oasis:names:tc:opendocument:xmlns:form:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" '
      'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:xforms="http://www.w3.org/2002/xforms"')


def prop(name, kind, value):
    attr = 'office:string-value' if kind == 'string' else 'office:boolean-value'
    return f'<form:property form:property-name="{name}" office:value-type="{kind}" {attr}="{value}"/>'


def control(tag, name, impl, cid, extra='', props=(), inner=''):
    # DefaultControl names the view of the model; without it LibreOffice drops the control.
    properties = prop('DefaultControl', 'string', 'com.sun.star.form.control.' + impl) + ''.join(props)
    return (f'<form:{tag} form:name="{name}" form:control-implementation="ooo:com.sun.star.form.component.{impl}" '
            f'xml:id="{cid}" form:id="{cid}"{extra}><form:properties>{properties}</form:properties>{inner}</form:{tag}>')


CONTROLS = [
    ('Name: ', '6cm', '0.8cm', control('text', 'name', 'TextField', 'c1')),
    ('Notes: ', '6cm', '2cm', control('textarea', 'notes', 'TextField', 'c2', props=[prop('MultiLine', 'boolean', 'true')])),
    ('Code: ', '4cm', '0.8cm', control('text', 'code', 'TextField', 'c3', ' form:max-length="5"')),
    ('Secret: ', '6cm', '0.8cm', control('password', 'secret', 'TextField', 'c4', ' form:echo-char="*"')),
    ('', '3cm', '0.8cm', control('checkbox', 'agree', 'CheckBox', 'c5', ' form:label="Agree" form:current-state="unchecked"')),
    ('', '3cm', '0.8cm', control('radio', 'size', 'RadioButton', 'c6', ' form:label="Small" form:value="small"')),
    ('', '3cm', '0.8cm', control('radio', 'size', 'RadioButton', 'c7', ' form:label="Large" form:value="large"')),
    ('Colour: ', '4cm', '0.8cm', control('combobox', 'colour', 'ComboBox', 'c8', ' form:dropdown="true"',
                                         inner='<form:item form:label="Red"/><form:item form:label="Green"/>')),
    ('Fruit: ', '4cm', '1.6cm', control('listbox', 'fruit', 'ListBox', 'c9', ' form:dropdown="false" form:size="2"',
                                        inner='<form:option form:label="Apple"/><form:option form:label="Pear"/>')),
]

paragraphs = ''.join(
    f'<text:p>{label}<draw:control text:anchor-type="as-char" draw:z-index="{i}" draw:name="Control {i}" '
    f'draw:style-name="gr1" svg:width="{w}" svg:height="{h}" draw:control="c{i + 1}"/></text:p>\n'
    for i, (label, w, h, _) in enumerate(CONTROLS))
document = f'''<?xml version="1.0" encoding="UTF-8"?>
<office:document {NS} office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:automatic-styles><style:style style:name="gr1" style:family="graphic"><style:graphic-properties style:vertical-pos="top" style:vertical-rel="baseline"/></style:style></office:automatic-styles>
<office:body><office:text>
<office:forms form:automatic-focus="false" form:apply-design-mode="false">
<form:form form:name="Standard" form:apply-filter="true" form:command-type="table" form:control-implementation="ooo:com.sun.star.form.component.Form">
{''.join(c for *_, c in CONTROLS)}
</form:form></office:forms>
{paragraphs}</office:text></office:body></office:document>
'''
with open(sys.argv[1], 'w') as f:
    f.write(document)
