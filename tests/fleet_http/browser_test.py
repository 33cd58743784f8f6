#!/usr/bin/python3
"""The status page of qzr serve in a real browser (headless Chromium, driven
by Selenium): two simulated terminals and the service run as processes, and
the page must show them, a punch arriving live, a terminal going away, and
give the records as CSV. Screenshots are kept in --artifacts."""

import argparse
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import traceback
from datetime import datetime, timezone

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

TOKEN = "browser-test-token-5f0c9a1d2e"
WAIT = 30


def wait_for_text(path, pattern, limit=WAIT):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        if os.path.exists(path):
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            m = re.search(pattern, text)
            if m:
                return m
        time.sleep(0.05)
    raise AssertionError(f"no {pattern!r} in {path}")


class Simulator:
    def __init__(self, program, folder, name):
        self.announce = os.path.join(folder, name + ".announce")
        self.process = subprocess.Popen(
            [program, "--tcp", "0", "--control", "0", "--announce", self.announce],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for_text(self.announce, r"pid \d+")
        with open(self.announce, encoding="utf-8") as f:
            text = f.read()
        m = re.search(r"terminal (\d+) machine \d+ tcp \S+ (\d+)", text)
        self.id, self.port = int(m.group(1)), int(m.group(2))
        self.control = int(re.search(r"control 127\.0\.0\.1 (\d+)", text).group(1))

    def punch(self, enroll, when):
        record = {"enrollNumber": enroll, "time": when.strftime("%Y-%m-%d %H:%M:%S")}
        with socket.create_connection(("127.0.0.1", self.control), timeout=10) as s:
            s.sendall(f"punch {self.id} {json.dumps(record)}\n".encode())
            answer = s.makefile().readline().strip()
        assert answer == "ok", answer

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            self.process.wait(timeout=WAIT)


def chromium_driver(folder, downloads):
    chromium = os.environ.get("QZR_CHROMIUM") or shutil.which("chromium") or shutil.which("chromium-browser")
    chromedriver = os.environ.get("QZR_CHROMEDRIVER") or shutil.which("chromedriver")
    if not chromium or not chromedriver:
        raise AssertionError("chromium and chromedriver are needed (Debian: chromium chromium-driver)")
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--disable-dev-shm-usage", "--window-size=1280,900",
                 "--user-data-dir=" + os.path.join(folder, "profile")):
        options.add_argument(flag)
    # Chromium's sandbox cannot run as root, which CI is.
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.add_experimental_option("prefs", {
        "download.default_directory": downloads,
        "download.prompt_for_download": False,
    })
    service = Service(executable_path=chromedriver, log_path=os.path.join(folder, "chromedriver.log"))
    driver = webdriver.Chrome(service=service, options=options)
    driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
    return driver


# Rows are replaced as events come, so each look at the page is one script:
# an element found in one call may be gone by the next.
def cell(driver, name, column):
    return driver.execute_script(
        "const c = document.querySelector('#terminals tr[data-terminal=\"' + CSS.escape(arguments[0]) +"
        " '\"] td.' + arguments[1]); return c ? c.textContent : null", name, column)


def row_state(driver, name):
    return cell(driver, name, "state")


def records_shown(driver):
    return driver.execute_script(
        "return [...document.querySelectorAll('#records tbody tr')].map(r => r.textContent)")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--qzr", required=True)
    parser.add_argument("--simulator", required=True)
    parser.add_argument("--artifacts", required=True)
    args = parser.parse_args()
    os.makedirs(args.artifacts, exist_ok=True)
    # The screenshots are this run's only.
    for old in ("status-page.png", "status-page-phone.png", "status-page-failed.png"):
        if os.path.exists(os.path.join(args.artifacts, old)):
            os.remove(os.path.join(args.artifacts, old))

    folder = tempfile.mkdtemp(prefix="qzr-browser-")
    downloads = os.path.join(folder, "downloads")
    os.makedirs(downloads)
    front = Simulator(args.simulator, folder, "front")
    back = Simulator(args.simulator, folder, "back")
    with open(os.path.join(folder, "token"), "w", encoding="utf-8") as f:
        f.write(TOKEN + "\n")
    with open(os.path.join(folder, "fleet.toml"), "w", encoding="utf-8") as f:
        f.write(f"""store = "fleet.sqlite"
[defaults]
time_zone = "UTC"
interval = "5s"
watch = "300ms"
timeout = "1s"
retry_initial = "1m"

[[terminal]]
name = "front-door"
net = "127.0.0.1:{front.port}"

[[terminal]]
name = "warehouse"
net = "127.0.0.1:{back.port}"

[http]
listen = "127.0.0.1:0"
token_file = "token"
requests_per_minute = 100000
""")
    log = os.path.join(folder, "serve.log")
    with open(log, "w", encoding="utf-8") as err:
        service = subprocess.Popen([args.qzr, "serve", "--config", os.path.join(folder, "fleet.toml"),
                                    "--log-format", "json"], stdout=subprocess.DEVNULL, stderr=err)
    driver = None
    status = 1
    try:
        port = int(wait_for_text(log, r'"http_listening","address":"127\.0\.0\.1:(\d+)"').group(1))
        driver = chromium_driver(folder, downloads)
        wait = WebDriverWait(driver, WAIT, poll_frequency=0.1)
        driver.get(f"http://127.0.0.1:{port}/")

        # A wrong token is refused and nothing is kept of it.
        wait.until(lambda d: d.find_element(By.ID, "token").is_displayed())
        driver.find_element(By.ID, "token").send_keys("not-the-token-at-all")
        driver.find_element(By.CSS_SELECTOR, "#login-form button").click()
        wait.until(lambda d: "not accepted" in d.find_element(By.ID, "login-error").text)
        assert driver.execute_script("return sessionStorage.getItem('qzr.token')") is None

        driver.find_element(By.ID, "token").send_keys(TOKEN)
        driver.find_element(By.CSS_SELECTOR, "#login-form button").click()
        wait.until(lambda d: row_state(d, "front-door") == "online" and row_state(d, "warehouse") == "online")
        stored = driver.execute_script("return [sessionStorage.getItem('qzr.token'), localStorage.length,"
                                       " document.cookie]")
        assert stored == [TOKEN, 0, ""], stored
        wait.until(lambda d: d.find_element(By.ID, "live").text == "live")

        # A punch on the terminal arrives live: in the records and the counts.
        today = int(cell(driver, "front-door", "today"))
        front.punch(4242, datetime.now(timezone.utc))
        wait.until(lambda d: any("4242" in r and "front-door" in r for r in records_shown(d)))
        wait.until(lambda d: cell(d, "front-door", "today") == str(today + 1))
        counts = driver.execute_script(
            "return document.querySelector('tr[data-terminal=\"front-door\"] svg.spark').dataset.counts")
        # The punch's hour is the last, or the one before when an hour began since.
        assert sum(int(n) for n in counts.split(",")[-2:]) >= 1, counts

        # A terminal that goes away turns to failing, with its error.
        back.stop()
        wait.until(lambda d: row_state(d, "warehouse") == "failing")
        error = cell(driver, "warehouse", "err")
        assert error.startswith("QZR_E_"), error
        assert row_state(driver, "front-door") == "online"
        driver.save_screenshot(os.path.join(args.artifacts, "status-page.png"))

        # The records as CSV, through the browser's own download.
        driver.find_element(By.ID, "csv").click()
        target = os.path.join(downloads, "records.csv")
        WebDriverWait(driver, WAIT, poll_frequency=0.1).until(lambda d: os.path.exists(target))
        with open(target, encoding="utf-8") as f:
            lines = f.read().splitlines()
        assert lines[0] == "id,terminal,log,enroll,verify,attend,manager,operation,time,utc,collected", lines[0]
        punched = [line for line in lines if ",front-door,attendance,4242," in line]
        assert len(punched) == 1, lines
        ids = [int(line.split(",")[0]) for line in lines[1:]]
        assert ids == sorted(set(ids)), ids

        # On a phone the table becomes cards with labels.
        driver.set_window_size(390, 844)
        wait.until(lambda d: d.execute_script("return window.innerWidth") <= 400)
        hidden = driver.execute_script(
            "return getComputedStyle(document.querySelector('#terminals thead')).display")
        assert hidden == "none", hidden
        width = driver.execute_script("return document.documentElement.scrollWidth")
        assert width <= 400, f"the page is {width}px wide on a phone"
        driver.save_screenshot(os.path.join(args.artifacts, "status-page-phone.png"))
        status = 0
    except Exception:
        traceback.print_exc()
        if driver:
            driver.save_screenshot(os.path.join(args.artifacts, "status-page-failed.png"))
            for entry in driver.get_log("browser") if hasattr(driver, "get_log") else []:
                print("browser:", entry, file=sys.stderr)
        with open(log, encoding="utf-8") as f:
            print(f.read(), file=sys.stderr)
    finally:
        if driver:
            driver.quit()
        front.stop()
        back.stop()
        service.send_signal(signal.SIGTERM)
        code = service.wait(timeout=WAIT)
        if code != 0:
            print(f"qzr serve exited with {code}", file=sys.stderr)
            status = 1
        shutil.rmtree(folder, ignore_errors=True)
    return status


if __name__ == "__main__":
    sys.exit(main())
