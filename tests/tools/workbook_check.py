"""Reads a workbook that sklad-admin exported, through openpyxl, as a spreadsheet would, and
checks it against the CSV export of the same goods: the grid's titles; each name a text cell
holding the name as stored; each quantity and price a number equal to the stored one; each total
the formula quantity × price. Exit 0 when all hold, 1 naming each difference, 77 without openpyxl.
    workbook_check.py GOODS.xlsx GOODS.csv"""
import csv
import sys

try:
    import openpyxl
except ImportError:
    print("skipped: no python3-openpyxl")
    sys.exit(77)

workbook, reference = sys.argv[1:3]
sheet = openpyxl.load_workbook(workbook).active
rows = list(sheet.iter_rows())
with open(reference, newline="", encoding="utf-8") as file:
    products = list(csv.DictReader(file))
differences = []
titles = [cell.value for cell in rows[0]]
if titles != ["Артикул", "Наименование", "Количество, кг", "Цена, руб", "Итого, руб"]:
    differences.append("titles %r" % titles)
if len(rows) - 1 != len(products):
    differences.append("%d rows for %d products" % (len(rows) - 1, len(products)))
for at, (row, product) in enumerate(zip(rows[1:], products), start=2):
    number, name, kol, cena, total = row
    stored_name = product["Name"][1:] if product["Name"][:1] == "'" and product["Name"][1:2] in "=+-@\t\r'" \
        else product["Name"]
    if name.data_type != "s" or name.value != stored_name:
        differences.append("row %d: name %r (%s), stored %r" % (at, name.value, name.data_type, stored_name))
    for cell, stored in ((number, product["Number"]), (kol, product["Kol"]), (cena, product["Cena"])):
        if cell.data_type != "n" or float(cell.value) != float(stored):
            differences.append("row %d: %s %r (%s), stored %s" % (at, cell.coordinate, cell.value, cell.data_type,
                                                                 stored))
    if total.value != "=C%d*D%d" % (at, at):
        differences.append("row %d: total %r" % (at, total.value))
for difference in differences:
    print(difference)
sys.exit(1 if differences else 0)
