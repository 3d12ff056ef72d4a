#!/usr/bin/env python3
"""Writes the product-description documents shipped with the program: one short OpenDocument text
per outdoor-unit series of the catalogue and language, named prefix_capacities_series_LANG.odt
(the capacities joined by "-"), as the product description's technical-data popup looks them up.
The series and capacities are read from the catalogue's data (db/reference/data); run it again
after the catalogue's outdoor units change. The files are committed."""
import io
import pathlib
import re
import zipfile
from xml.sax.saxutils import escape

HERE = pathlib.Path(__file__).resolve().parent
DATA = HERE.parent.parent / "db" / "reference" / "data"

TEXTS = {
    "EN": {
        "title": "Product description",
        "line": "Product line: {line}",
        "units": "Outdoor units {prefix} series {series}, capacities {caps} HP.",
        "body": [
            "The outdoor units of this series are delivered with their refrigerant charge for the piping length "
            "given in their technical data; the additional charge of an installation is computed with its piping drawing.",
            "Each unit is controlled by the indoor units' remote controllers or by a central control over the "
            "communication bus; its switches are set as the program lists them.",
            "Installation, piping and wiring follow the installation manual delivered with the unit.",
        ],
    },
    "FR": {
        "title": "Description du produit",
        "line": "Gamme : {line}",
        "units": "Unités extérieures {prefix} série {series}, puissances {caps} CV.",
        "body": [
            "Les unités extérieures de cette série sont livrées avec leur charge de réfrigérant pour la longueur de "
            "tuyauterie indiquée dans leurs données techniques ; le complément d'une installation est calculé avec son "
            "schéma de tuyauterie.",
            "Chaque unité est commandée par les télécommandes des unités intérieures ou par une commande centralisée "
            "sur le bus de communication ; ses interrupteurs sont réglés comme le programme les liste.",
            "L'installation, la tuyauterie et le câblage suivent la notice d'installation livrée avec l'unité.",
        ],
    },
    "DE": {
        "title": "Produktbeschreibung",
        "line": "Produktlinie: {line}",
        "units": "Außengeräte {prefix} Serie {series}, Leistungen {caps} PS.",
        "body": [
            "Die Außengeräte dieser Serie werden mit ihrer Kältemittelfüllung für die in ihren technischen Daten "
            "angegebene Leitungslänge geliefert; die Zusatzfüllung einer Anlage wird mit ihrer Rohrleitungszeichnung "
            "berechnet.",
            "Jedes Gerät wird über die Fernbedienungen der Innengeräte oder über eine Zentralsteuerung am "
            "Kommunikationsbus gesteuert; seine Schalter werden eingestellt, wie das Programm sie auflistet.",
            "Installation, Rohrleitungen und Verkabelung folgen der mit dem Gerät gelieferten Installationsanleitung.",
        ],
    },
}


def values(text):
    """The items of an SQL VALUES list: texts unquoted, NULL as None, numbers as text."""
    items, item, quoted, i = [], "", False, 0
    while i < len(text):
        c = text[i]
        if quoted:
            if c == "'" and text[i + 1:i + 2] == "'":
                item += "'"
                i += 1
            elif c == "'":
                quoted = False
            else:
                item += c
        elif c == "'":
            quoted = True
        elif c == ",":
            items.append(item.strip())
            item = ""
        else:
            item += c
        i += 1
    items.append(item.strip())
    return [None if v == "NULL" else v for v in items]


def rows(text, table):
    """Each row of the table's inserts as a dict by column name."""
    pattern = r"INSERT INTO %s \(([^)]*)\) VALUES \((.*)\);" % table
    for columns, vals in re.findall(pattern, text):
        yield dict(zip([c.strip() for c in columns.split(",")], values(vals)))


def catalogue():
    """(prefix, series) -> ({language: product line name}, horse powers) from the catalogue's
    outdoor units: the line's name as the catalogue translates it, the units' nominal horse powers."""
    text = "\n".join(p.read_text(encoding="utf-8") for p in sorted(DATA.glob("*.sql")))
    lines = {r["TC_CODE"]: r["TC_SHORT_NAME"] for r in rows(text, "TECHNOLOGY_CATEGORY")}
    labels = {}  # label code -> {language: label}
    for r in rows(text, "TRANSLATION"):
        labels.setdefault(r["TR_LABEL_CODE"], {})[r["TL_LANGUAGE_CODE"]] = r["TR_LABEL"]
    names = {}  # English label -> {language: label}
    for texts in labels.values():
        if "EN" in texts:
            names.setdefault(texts["EN"], texts)
    families = {}
    for r in rows(text, "OUTDOOR_UNIT"):
        m = re.fullmatch(r"([^-]+)-([0-9.]+)(.+)", r["OU_CODE"])
        # Modules of a combined unit (a series with a "-") are described with the unit.
        if not m or "-" in m.group(3):
            continue
        prefix, cap, series = m.groups()
        line = lines.get(r["TC_CODE"], r["TC_CODE"])
        translated = {lang: names.get(line, {}).get(lang, line) for lang in TEXTS}
        name, caps, hps = families.setdefault((prefix, series), (translated, set(), set()))
        caps.add(cap)
        hps.add(float(r["OU_NOMINAL_HORSE_POWER"]))
    return {k: (name, sorted(caps, key=float), sorted(hps)) for k, (name, caps, hps) in families.items()}


def number(value, lang):
    """A horse power as the language writes it: 1.6, 1,6 in French and German; 8 without decimals."""
    text = ("%.2f" % value).rstrip("0").rstrip(".")
    return text.replace(".", ",") if lang in ("FR", "DE") else text


def odt(paragraphs, title):
    body = ['<text:h text:outline-level="1">%s</text:h>' % escape(title)]
    body += ["<text:p>%s</text:p>" % escape(p) for p in paragraphs]
    content = ('<?xml version="1.0" encoding="UTF-8"?>\n'
               '<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
               'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2">'
               '<office:body><office:text>' + "".join(body) + '</office:text></office:body></office:document-content>')
    manifest = ('<?xml version="1.0" encoding="UTF-8"?>\n'
                '<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2">'
                '<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.text"/>'
                '<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>'
                '</manifest:manifest>')
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        def put(name, data, method):
            info = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
            info.compress_type = method
            z.writestr(info, data)
        put("mimetype", "application/vnd.oasis.opendocument.text", zipfile.ZIP_STORED)  # first and unpacked
        put("content.xml", content.encode("utf-8"), zipfile.ZIP_DEFLATED)
        put("META-INF/manifest.xml", manifest.encode("utf-8"), zipfile.ZIP_DEFLATED)
    return buf.getvalue()


def main():
    for old in HERE.glob("*.odt"):
        old.unlink()
    for (prefix, series), (line, caps, hps) in sorted(catalogue().items()):
        for lang, t in TEXTS.items():
            # A decimal comma asks for another separator between the values.
            shown = ("; " if lang in ("FR", "DE") else ", ").join(number(hp, lang) for hp in hps)
            title = "%s %s - %s" % (prefix, series, t["title"])
            paragraphs = [t["line"].format(line=line[lang]),
                          t["units"].format(prefix=prefix, series=series, caps=shown)] + t["body"]
            # The name keeps the capacities of the codes: the technical-data popup finds it by them.
            name = "%s_%s_%s_%s.odt" % (prefix, "-".join(caps), series, lang)
            (HERE / name).write_bytes(odt(paragraphs, title))


if __name__ == "__main__":
    main()
