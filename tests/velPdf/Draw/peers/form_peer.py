#!/usr/bin/python3
"""pikepdf as the form peer of the PDF tests.

  make OUT     a two-page AcroForm: text (its widgets on both pages), multiline, comb,
               password, check box, radio group, combo and list fields, the way office
               programs write them (appearances for the buttons, /DR with Helvetica)
  read FILE    the terminal fields as JSON: name, FT, Ff, V, options and per widget its
               page (from 0), AS, the keys of /AP /N (or "stream") and whether it is listed
               in its page's /Annots
"""
import json
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name, String


def stream(pdf, content, w, h):
    return pdf.make_stream(content.encode(), Type=Name.XObject, Subtype=Name.Form, BBox=Array([0, 0, w, h]),
                           Resources=Dictionary())


def make(out):
    pdf = pikepdf.new()
    for _ in range(2):
        pdf.add_blank_page(page_size=(595, 842))
    pages = [p.obj for p in pdf.pages]
    for p in pages:
        p.Annots = Array()
    fields = Array()

    def widget(page, rect, **extra):
        d = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Widget, Rect=Array(rect), F=4, **extra))
        pages[page].Annots.append(d)
        return d

    def field(name, ft, rect, page=0, **extra):
        d = widget(page, rect, T=String(name), FT=Name('/' + ft), **extra)
        fields.append(d)
        return d

    # A text field with one widget on each page.
    name = pdf.make_indirect(Dictionary(T=String('name'), FT=Name.Tx))
    name.Kids = Array([widget(0, [150, 760, 400, 780], Parent=name, MK=Dictionary(BC=Array([0, 0, 0.6]))),
                       widget(1, [150, 760, 400, 780], Parent=name)])
    fields.append(name)
    field('notes', 'Tx', [150, 660, 400, 740], Ff=4096)
    field('code', 'Tx', [150, 620, 250, 640], Ff=16777216, MaxLen=5)
    field('secret', 'Tx', [150, 580, 400, 600], Ff=8192)
    on, off = stream(pdf, '0 g 2 2 8 8 re f', 12, 12), stream(pdf, '0 G 0.5 0.5 11 11 re S', 12, 12)
    field('agree', 'Btn', [150, 540, 162, 552], V=Name.Off, AS=Name.Off,
          AP=Dictionary(N=Dictionary(Yes=on, Off=off)))
    size = pdf.make_indirect(Dictionary(T=String('size'), FT=Name.Btn, Ff=49152, V=Name.Off))
    kids = Array()
    for i, state in enumerate(['small', 'large']):
        kids.append(widget(0, [150 + 40 * i, 500, 162 + 40 * i, 512], Parent=size, AS=Name.Off,
                           AP=Dictionary(N=Dictionary({'/' + state: on, '/Off': off}))))
    size.Kids = kids
    fields.append(size)
    field('colour', 'Ch', [150, 460, 300, 480], Ff=131072 | 262144,
          Opt=Array([Array([String('r'), String('Red')]), Array([String('g'), String('Green')])]))
    field('fruit', 'Ch', [150, 400, 300, 440], Opt=Array([String('Apple'), String('Pear')]))
    helv = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica,
                                        Encoding=Name.WinAnsiEncoding))
    pdf.Root.AcroForm = Dictionary(Fields=fields, DA=String('/Helv 0 Tf 0 g'), NeedAppearances=True,
                                   DR=Dictionary(Font=Dictionary(Helv=helv)))
    pdf.save(out)


def text(obj):
    if obj is None:
        return None
    if isinstance(obj, pikepdf.Name):
        return str(obj)[1:]
    if isinstance(obj, pikepdf.Array):
        return text(obj[0]) if len(obj) else None
    return str(obj)


def read(path):
    pdf = pikepdf.open(path)
    listed = {}
    for i, p in enumerate(pdf.pages):
        for a in p.obj.get('/Annots', Array()):
            listed.setdefault(a.objgen, i)
    page_of = {}
    for i, p in enumerate(pdf.pages):
        for a in p.obj.get('/Annots', Array()):
            page_of.setdefault(a.objgen, i)
    result = []
    acro = pdf.Root.get('/AcroForm')
    if acro is None:
        return {'acroform': False, 'fields': [], 'annots': sum(len(p.obj.get('/Annots', [])) for p in pdf.pages)}

    def walk(node, parent, inherited):
        info = dict(inherited)
        for key in ('/FT', '/Ff', '/V', '/Opt', '/MaxLen', '/DA'):
            if key in node:
                info[key] = node[key]
        partial = str(node['/T']) if '/T' in node else ''
        full = parent + '.' + partial if parent and partial else (partial or parent)
        kids = node.get('/Kids', Array())
        if any('/T' in k for k in kids):
            for k in kids:
                walk(k, full, info)
            return
        widgets = []
        for w in (kids if len(kids) else [node]):
            ap = w.get('/AP')
            n = ap.get('/N') if ap is not None else None
            keys = None
            if isinstance(n, pikepdf.Dictionary):
                keys = sorted(str(k)[1:] for k in n.keys())
            elif n is not None:
                keys = 'stream'
            widgets.append({'page': page_of.get(w.objgen, -1), 'as': text(w.get('/AS')), 'ap': keys})
        opt = info.get('/Opt')
        options = [text(o[1]) if isinstance(o, pikepdf.Array) and len(o) > 1 else text(o) for o in opt] if opt is not None else []
        result.append({'name': full, 'ft': text(info.get('/FT')), 'ff': int(info.get('/Ff', 0)), 'v': text(info.get('/V')),
                       'options': options, 'widgets': widgets})

    for f in acro.Fields:
        walk(f, '', {})
    return {'acroform': True, 'fields': result, 'annots': sum(len(p.obj.get('/Annots', [])) for p in pdf.pages)}


if sys.argv[1] == 'make':
    make(sys.argv[2])
elif sys.argv[1] == 'read':
    json.dump(read(sys.argv[2]), sys.stdout)
