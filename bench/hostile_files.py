#!/usr/bin/python3
"""Writes small files that unpack to large ones, for measuring the peak memory of the commands that
read them (run a command on each under /usr/bin/time -v):

    hostile_files.py FOLDER

book-strings.xlsx     shared strings of 250 MB: 15 million short items
book-one-string.xlsx  shared strings of 250 MB: one item
book-sheet.xlsx       a first sheet of 250 MB of cells
book-wide.xlsx        a small sheet whose rows each name the last column (XFD)
book-legit.xlsx       20 000 counterparties written as spreadsheet programs do (shared strings)
archive-data.zip      an archive whose data.json is 1.2 GB (valid JSON: padding blanks)
archive-image.zip     an archive with a small data.json and a 1 GB image

and files just within the reader's limits (32 MB per member, 2 000 000 cells):

cap-strings.xlsx      6.7 million empty shared strings
cap-one-string.xlsx   one shared string of 32 MB
cap-sheet.xlsx        700 000 rows of one distinct number each
cap-wide.xlsx         2 000 000 cells padding 122 rows out to column XFD
cap-both.xlsx         1.8 million short shared strings and 850 000 rows that use them
cap-data.zip          an archive whose data.json is 128 MB of padding
"""

import os
import sys
import zipfile

MB = 1024 * 1024
MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"


def write_member(archive, name, chunks):
    info = zipfile.ZipInfo(name)
    info.compress_type = zipfile.ZIP_DEFLATED
    with archive.open(info, "w", force_zip64=True) as out:
        for chunk in chunks:
            out.write(chunk)


def repeated(head, unit, count, tail, batch=65536):
    yield head
    block = unit * batch
    while count >= batch:
        yield block
        count -= batch
    yield unit * count
    yield tail


def book(path, shared=None, sheet=None):
    with zipfile.ZipFile(path, "w", compresslevel=9) as archive:
        if shared is not None:
            write_member(archive, "xl/sharedStrings.xml", shared)
        write_member(archive, "xl/worksheets/sheet1.xml", sheet if sheet is not None else [
            f'<worksheet xmlns="{MAIN}"><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c></row>'
            '</sheetData></worksheet>'.encode()])


def legit_book(path, rows):
    strings = []
    index = {}

    def shared(text):
        if text not in index:
            index[text] = len(strings)
            strings.append(text)
        return index[text]

    header = ["Наименование", "ИНН", "КПП", "ОГРН", "ОКПО", "Комментарий", "Р/С", "БИК",
              "Наименование банка", "Корр. счёт", "Комментарий к счёту"]
    out = [f'<worksheet xmlns="{MAIN}"><sheetData>']
    for r in range(rows + 1):
        if r == 0:
            values = header
        else:
            values = [f'ООО «Контрагент номер {r}»', f'77{r:08d}', f'7701{r:05d}', f'10277{r:08d}',
                      f'{r:08d}', f'комментарий к строке {r}', f'40702810{r:012d}', f'04452{r % 1000:04d}',
                      f'ПАО «Банк {r % 300}»', f'30101810{r % 1000:012d}', 'основной']
        cells = "".join(f'<c r="{chr(65 + c)}{r + 1}" t="s"><v>{shared(v)}</v></c>'
                        for c, v in enumerate(values))
        out.append(f'<row r="{r + 1}" spans="1:11">{cells}</row>')
    out.append('</sheetData></worksheet>')
    sst = [f'<sst xmlns="{MAIN}" count="{len(strings)}" uniqueCount="{len(strings)}">']
    sst += [f'<si><t>{s}</t></si>' for s in strings]
    sst.append('</sst>')
    book(path, ["".join(sst).encode()], ["".join(out).encode()])


def archive(path, members):
    with zipfile.ZipFile(path, "w", compresslevel=9) as out:
        for name, chunks in members:
            write_member(out, name, chunks)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    at = lambda name: os.path.join(folder, name)
    sst_head = f'<sst xmlns="{MAIN}">'.encode()
    book(at("book-strings.xlsx"), repeated(sst_head, b"<si><t>x</t></si>", 250 * MB // 17, b"</sst>"))
    book(at("book-one-string.xlsx"),
         repeated(sst_head + b"<si><t>", b"x", 250 * MB, b"</t></si></sst>"))
    sheet_head = f'<worksheet xmlns="{MAIN}"><sheetData>'.encode()
    book(at("book-sheet.xlsx"), None,
         repeated(sheet_head, b'<row><c r="A1" t="str"><v>x</v></c></row>', 250 * MB // 41,
                  b"</sheetData></worksheet>"))
    book(at("book-wide.xlsx"), None,
         repeated(sheet_head, b'<row><c r="XFD1" t="str"><v>x</v></c></row>', 100000,
                  b"</sheetData></worksheet>"))
    legit_book(at("book-legit.xlsx"), 20000)
    cap = 32 * MB - 1024
    book(at("cap-strings.xlsx"), repeated(sst_head, b"<si/>", cap // 5, b"</sst>"))
    book(at("cap-one-string.xlsx"), repeated(sst_head + b"<si><t>", b"x", cap, b"</t></si></sst>"))
    rows = (f'<row><c r="A1" t="str"><v>{n:07d}</v></c></row>'.encode() for n in range(cap // 47))
    book(at("cap-sheet.xlsx"), None,
         [sheet_head, *rows,
          b"</sheetData></worksheet>"])
    book(at("cap-wide.xlsx"), None,
         repeated(sheet_head, b'<row><c r="XFD1" t="str"><v>x</v></c></row>', 2000000 // 16384,
                  b"</sheetData></worksheet>"))
    book(at("cap-both.xlsx"), repeated(sst_head, b"<si><t>ab</t></si>", cap // 18, b"</sst>"),
         [sheet_head, *(f'<row><c r="A1" t="s"><v>{n}</v></c></row>'.encode() for n in range(cap // 45)),
          b"</sheetData></worksheet>"])
    archive(at("cap-data.zip"), [("data.json", repeated(b'{"invoices":[]', b" ", 128 * MB - 64, b"}"))])
    archive(at("archive-data.zip"),
            [("data.json", repeated(b'{"invoices":[]', b" ", 1200 * MB, b"}"))])
    archive(at("archive-image.zip"),
            [("data.json", [b"{}"]), ("itemphotos/big.png", repeated(b"", b"\0", 1024 * MB, b""))])


if __name__ == "__main__":
    main()
