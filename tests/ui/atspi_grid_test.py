"""The goods grid as a screen reader meets it through the accessibility bus: a table of the goods
with the column titles as header objects and every row's text, also off screen, and on every move
of the current record, also when the grid scrolls, the text of the cell now current with its row
among the goods.
    atspi_grid_test.py SKLAD SKLAD-ADMIN"""
import shutil
import sys
import tempfile

from atspiclient import Checks, Program, events_during, with_demo_goods, xdotool

sklad, admin = sys.argv[1:3]
work = tempfile.mkdtemp()
config = with_demo_goods(admin, work)

checks = Checks()
program = Program(sklad, config)
grid = program.find("table", "Товары")
table = grid.queryTable()
checks.equal("rows are the twenty demo goods", table.nRows, 20)
checks.equal("columns", table.nColumns, 5)
headers = [table.getColumnHeader(column) for column in range(table.nColumns)]
checks.equal("column headers", [header.name if header else None for header in headers],
             ["Артикул", "Наименование", "Количество, кг", "Цена, руб", "Итого, руб"])
checks.equal("headers are header objects", {header.getRoleName() for header in headers if header},
             {"table column header"})
cell = table.getAccessibleAt(1, 1)
checks.equal("a cell's text", cell.name, "Шурупы")
index = cell.getIndexInParent()
checks.equal("a cell's row and column", (table.getRowAtIndex(index), table.getColumnAtIndex(index)), (1, 1))
checks.equal("a cell of a row off screen, as a plain table view answers", table.getAccessibleAt(15, 1).name, "Щебень")

window = program.window("Программа складского учета")
first = table.getAccessibleAt(0, 0).queryComponent().getExtents(0)
click_first_row = lambda: xdotool("mousemove", str(first.x + first.width // 2), str(first.y + first.height // 2),
                                  "click", "1")
press_down = lambda: xdotool("key", "--window", window, "Down")
heard = events_during(["focus:"], [click_first_row] + [press_down] * 12, lambda event: (
    event.source.getRoleName(), event.source.name, table.getRowAtIndex(event.source.getIndexInParent())))
announced = []
for said in heard:
    if said is not None and said[0] == "table cell" and (not announced or announced[-1] != said[1:]):
        announced.append(said[1:])
checks.equal("each Down announces the new current article with its row, past the ninth row too",
             announced, [(str(number), number - 1) for number in range(2, 14)])
checks.equal("rows after scrolling", table.nRows, 20)

program.process.terminate()
program.end()
shutil.rmtree(work)
sys.exit(checks.status())
