"""The start-up failure box as a screen reader reads it: for a missing alias, a text file, an
empty file and a truncated table in place of the goods, the address of the code that raised the
error is the same in every run, and differs where different code raised it.
    atspi_startup_test.py SKLAD SKLAD-ADMIN"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

from atspiclient import Checks, Program, xdotool

sklad, admin = sys.argv[1:3]
work = tempfile.mkdtemp()
config = os.path.join(work, "config")
data = os.path.join(work, "data")
table = os.path.join(data, "Sklad.DB")
admin_env = dict(os.environ, XDG_CONFIG_HOME=config, XDG_CONFIG_DIRS=os.path.join(config, "none"))


def admin_run(*arguments):
    subprocess.run([admin, *arguments], check=True, env=admin_env, stdout=subprocess.DEVNULL)


def no_alias():
    shutil.rmtree(config, ignore_errors=True)


def with_table_file(contents):
    def arrange():
        admin_run("alias", "DBDEMOS", data)
        written = contents()
        shutil.rmtree(data, ignore_errors=True)
        os.makedirs(data)
        with open(table, "wb") as file:
            file.write(written)
    return arrange


def truncated_demo():
    whole = os.path.join(work, "whole")
    shutil.rmtree(whole, ignore_errors=True)
    os.makedirs(whole)
    admin_run("demo", whole)
    with open(os.path.join(whole, "Sklad.DB"), "rb") as file:
        return file.read(3000)


def failure_box():
    """The address and the first message line of the failure box of one start, and its exit code."""
    program = Program(sklad, config)
    box = program.find("alert", "Application Error")
    text = next(part.name for part in box if part.getRoleName() == "label")
    xdotool("windowfocus", "--sync", program.window("Application Error"), "key", "Return")
    found = re.match(r"Exception (\w+) in module sklad at ([0-9A-F]{8})\.\n(.*)", text)
    return (found.group(2) if found else text), (found.group(3) if found else ""), program.end()


checks = Checks()
failures = [("alias undefined", no_alias), ("text file", with_table_file(lambda: b"not a table, just text\n")),
            ("empty file", with_table_file(lambda: b"")), ("truncated table", with_table_file(truncated_demo))]
addresses = {}
for name, arrange in failures:
    seen = []
    for _ in range(2):
        arrange()
        seen.append(failure_box())
    address, message, code = seen[0]
    print("%s: at %s: %s" % (name, address, message))
    checks.equal(name + ": exit code", code, 1)
    checks.true(name + ": an address in the program", re.fullmatch("[0-9A-F]{8}", address) and address != "00000000",
                address)
    checks.equal(name + ": the same address in the next run", seen[1][0], address)
    addresses[name] = address
checks.equal("a missing alias, an empty file and a file that is no table are raised in three places",
             len({addresses["alias undefined"], addresses["empty file"], addresses["text file"]}), 3)
shutil.rmtree(work)
sys.exit(checks.status())
