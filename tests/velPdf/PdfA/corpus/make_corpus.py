#!/usr/bin/env python3
"""Writes the small PDF/A test files of this folder (run it here to remake them)."""

import os

ID = '/ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]'


def xmp(part, conformance, extra=''):
    conf = f' pdfaid:conformance="{conformance}"' if conformance else ''
    return ('<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?><x:xmpmeta xmlns:x="adobe:ns:meta/">'
            '<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about="" '
            f'xmlns:pdfaid="http://www.aiim.org/pdfa/ns/id/" pdfaid:part="{part}"{conf}{extra}/></rdf:RDF></x:xmpmeta>'
            '<?xpacket end="w"?>')


def pdf(catalog='', objects=(), trailer=ID, version='1.7', packet=None, page=''):
    objs = [f'<< /Type /Catalog /Pages 2 0 R {catalog} >>', '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
            f'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] {page}>>']
    objs += list(objects)
    if packet is not None:
        objs[0] = objs[0][:-2] + f'/Metadata {len(objs) + 1} 0 R >>'
        objs.append(f'<< /Type /Metadata /Subtype /XML /Length {len(packet)} >>\nstream\n{packet}\nendstream')
    out = f'%PDF-{version}\n%\xe2\xe3\xcf\xd3\n'
    offsets = []
    for i, body in enumerate(objs):
        offsets.append(len(out.encode('latin-1')))
        out += f'{i + 1} 0 obj\n{body}\nendobj\n'
    xref = len(out.encode('latin-1'))
    out += f'xref\n0 {len(objs) + 1}\n0000000000 65535 f\r\n'
    out += ''.join(f'{o:010d} 00000 n\r\n' for o in offsets)
    out += f'trailer\n<</Size {len(objs) + 1}/Root 1 0 R{trailer}>>\nstartxref\n{xref}\n%%EOF\n'
    return out.encode('latin-1')


def part(n, conformance='B'):
    version = '2.0' if n == 4 else '1.4' if n == 1 else '1.7'
    extra = ' pdfaid:rev="2020"' if n == 4 else ''
    return dict(version=version, packet=xmp(n, None if n == 4 else conformance, extra))


EMBEDDED = '/Names << /EmbeddedFiles << /Names [(a.xml) 4 0 R] >> >> /AF [4 0 R]'
SPEC = '<< /Type /Filespec /F (a.xml) /UF (a.xml) /EF << /F 5 0 R >> >>'
CONTENT = '<< /Length {} >>\nstream\n{}\nendstream'


def content(text):
    return CONTENT.format(len(text), text)


XML = '<< /Type /EmbeddedFile /Subtype /text#2Fxml /Length 4 >>\nstream\n<a/>\nendstream'

FILES = {
    'PDF_A-1b/6.1.2-1-pass-a.pdf': pdf(**part(1)),
    'PDF_A-1b/6.1.4-3-fail-a.pdf': pdf('/X 4 0 R', ['<< /Type /XRef >>'], **part(1)),
    'PDF_A-1b/6.1.12-1-fail-a.pdf': pdf('/Big 3000000000', **part(1)),
    'PDF_A-1b/6.1.13-1-fail-a.pdf': pdf('/OCProperties << /OCGs [] /D << /Name (D) >> >>', **part(1)),
    'PDF_A-1b/6.7.2-1-fail-a.pdf': pdf(version='1.4'),
    'PDF_A-2b/6.1.2-1-pass-a.pdf': pdf(**part(2)),
    'PDF_A-2b/6.1.2-1-fail-a.pdf': pdf(**dict(part(2), version='2.0')),
    'PDF_A-2b/6.1.13-4-fail-a.pdf': pdf('/N /' + 'n' * 128, **part(2)),
    'PDF_A-2b/6.5.1-1-fail-a.pdf': pdf('/OpenAction << /S /Launch /F (x) >>', **part(2)),
    'PDF_A-2b/6.9-3-fail-a.pdf': pdf('/OCProperties << /OCGs [4 0 R 5 0 R] /D << /Name (D) /Order [4 0 R] >> >>',
                                     ['<< /Type /OCG /Name (a) >>', '<< /Type /OCG /Name (b) >>'], **part(2)),
    'PDF_A-2b/6.6.4-3-fail-a.pdf': pdf(**part(2, 'X')),
    'PDF_A-2b/6.3.1-1-fail-a.pdf': pdf(page='/Annots [<< /Type /Annot /Subtype /Sound /F 4 /Rect [0 0 0 0] >>]', **part(2)),
    'PDF_A-2b/6.3.1-1-pass-a.pdf': pdf(page='/Annots [<< /Type /Annot /Subtype /Text /F 4 /Rect [0 0 0 0] >>]', **part(2)),
    'PDF_A-2b/6.3.2-1-fail-a.pdf': pdf(page='/Annots [<< /Type /Annot /Subtype /Text /Rect [0 0 0 0] >>]', **part(2)),
    'PDF_A-2b/6.1.13-11-fail-a.pdf': pdf(page='/CropBox [0 0 20000 100]', **part(2)),
    'PDF_A-2b/6.2.2-1-fail-a.pdf': pdf(page='/Contents 4 0 R', objects=[content('xyz')], **part(2)),
    'PDF_A-2b/6.1.13-8-fail-a.pdf': pdf(page='/Contents 4 0 R', objects=[content('q ' * 29 + 'Q ' * 29)], **part(2)),
    'PDF_A-2b/6.2.5-1-fail-a.pdf': pdf(page='/Contents 4 0 R /Resources << /ExtGState << /G0 << /TR /Identity >> >> >>',
                                       objects=[content('/G0 gs')], **part(2)),
    'PDF_A-1b/6.4-4-fail-a.pdf': pdf(page='/Contents 4 0 R /Resources << /ExtGState << /G0 << /BM /Multiply >> >> >>',
                                    objects=[content('/G0 gs')], **part(1)),
    'PDF_A-1b/6.3.4-1-fail-a.pdf': pdf(page='/Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >>',
                                       objects=[content('BT /F1 12 Tf (Hallo) Tj ET'),
                                                '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>'], **part(1)),
    'PDF_A-3b/6.1.3-1-fail-a.pdf': pdf(trailer='', **part(3)),
    'PDF_A-3b/6.8-3-fail-a.pdf': pdf(EMBEDDED, [SPEC, XML], **part(3)),
    'PDF_A-3b/6.8-3-pass-a.pdf': pdf(EMBEDDED, [SPEC[:-2] + '/AFRelationship /Data >>', XML], **part(3)),
    'PDF_A-2a/6.7.3.4-1-fail-a.pdf': pdf('/MarkInfo << /Marked true >> /StructTreeRoot << /K << /S /Box >> >>', **part(2, 'A')),
    'PDF_A-2a/6.7.3.4-1-pass-a.pdf': pdf('/MarkInfo << /Marked true >> /StructTreeRoot << /K << /S /Box >> /RoleMap << /Box /Div >> >>',
                                         **part(2, 'A')),
    'PDF_A-4/6.1.2-1-pass-a.pdf': pdf(**part(4)),
    'PDF_A-4/6.1.3-5-fail-a.pdf': pdf('/PieceInfo << >>', ['<< /ModDate (D:20240101000000Z) /Title (T) >>'],
                                      trailer=ID + ' /Info 4 0 R', **part(4)),
    'PDF_A-4/6.7.3-5-fail-a.pdf': pdf(version='2.0', packet=xmp(4, None)),
}

here = os.path.dirname(os.path.abspath(__file__))
for name, data in FILES.items():
    path = os.path.join(here, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)
