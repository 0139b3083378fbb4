"""The window's menus and the record's history as a screen reader and the keyboard meet them:
F10 and Alt reach the menu bar, and "История записи…" opens beside the window, a named table
whose column titles are headers, closed by Esc.
    atspi_window_test.py SKLAD SKLAD-ADMIN"""
import shutil
import sys
import tempfile
import time

import pyatspi

from atspiclient import Checks, Program, events_during, with_demo_goods, xdotool

sklad, admin = sys.argv[1:3]
work = tempfile.mkdtemp()
config = with_demo_goods(admin, work)


def showing(node):
    """Whether `node` is on screen now: asked of the program, not of what was read before."""
    node.clear_cache()
    return node.getState().contains(pyatspi.STATE_SHOWING)


def extents(node):
    box = node.queryComponent().getExtents(0)
    return (box.x, box.y, box.x + box.width, box.y + box.height)


def overlap(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def until(condition, timeout=5):
    """Whether `condition` comes true within `timeout` seconds."""
    for _ in range(int(timeout * 20)):
        if condition():
            return True
        time.sleep(0.05)
    return False


checks = Checks()
program = Program(sklad, config)
grid = program.find("table", "Товары")
window = program.window("Программа складского учета")
xdotool("windowfocus", "--sync", window)
sorting = program.find("menu item", "Сортировка")[0]
checks.true("the first menu closed at first", not showing(sorting))
xdotool("key", "--window", window, "F10")
checks.true("F10 opens the first menu", until(lambda: showing(sorting)))
heard = events_during(["focus:", "object:state-changed:focused"],
                      [lambda: xdotool("key", "--window", window, "Right", "Right")],
                      lambda event: (event.source.getRoleName(), event.source.name, event.detail1))
focused = [said[:2] for said in heard if said is not None and said[2] == 1]
bar_items = [said for said in focused if said[1] in ("Сортировка", "Выход", "Правка", "Справка")]
checks.true("from there the arrows move along the bar, past Выход", bar_items[-2:] == [("menu item", "Выход"),
                                                                                   ("menu item", "Правка")],
            repr(focused))
xdotool("key", "--window", window, "Escape", "Escape")
checks.true("Esc closes the menus", until(lambda: not showing(sorting)))

heard = events_during(["focus:", "object:state-changed:focused"],
                      [lambda: xdotool("key", "--window", window, "Alt_L"),
                       lambda: xdotool("key", "--window", window, "Right", "Right")],
                      lambda event: (event.source.getRoleName(), event.source.name, event.detail1))
focused = [said[:2] for said in heard if said is not None and said[2] == 1]
checks.true("Alt alone puts the focus on the menu bar, its first menu first", ("menu item", "Сортировка") in focused,
            repr(focused))
checks.true("the arrows move along the bar", focused[-1:] == [("menu item", "Правка")], repr(focused))
xdotool("key", "--window", window, "Escape")

history_item = program.find("menu item", "История записи…")
history_item.queryAction().doAction(0)
dialog = program.find("dialog")
checks.true("the history opens", until(lambda: showing(dialog)))
checks.true("the history's name tells the record", dialog.name.startswith("История записи"), dialog.name)
form = program.find("frame", "Программа складского учета")
covered = [node.name for node in [grid] + [program.find("text", name) for name in
                                           ("Наименование", "Количество, кг", "Цена, руб", "Итого, руб")]
           if overlap(extents(node), extents(dialog))]
checks.equal("the history hides neither the grid nor the edit boxes", covered, [])
checks.true("the history no larger than the window", extents(dialog)[3] - extents(dialog)[1] <= extents(form)[3] -
            extents(form)[1])
lines = program.find("table", "Изменения записи")
table = lines.queryTable()
checks.equal("the history's columns", table.nColumns, 6)
checks.equal("the record has no lines", table.nRows, 0)
headers = [child for child in lines if child is not None and child.getRoleName() == "table column header"]
checks.equal("the history's column titles are headers, with no lines too", [header.name for header in headers],
             ["Когда", "Кто", "Действие", "Поле", "Было", "Стало"])
checks.true("a Закрыть button", program.find("push button", "Закрыть") is not None)
# Without a window manager a window takes the keyboard with a click.
box = extents(lines)
xdotool("mousemove", str((box[0] + box[2]) // 2), str((box[1] + box[3]) // 2), "click", "1")
xdotool("key", "Escape")
checks.true("Esc closes the history", until(lambda: not showing(dialog)))

program.process.terminate()
program.end()
shutil.rmtree(work)
sys.exit(checks.status())
