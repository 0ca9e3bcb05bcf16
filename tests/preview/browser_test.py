#!/usr/bin/python3
"""The preview page in headless Chromium against `tessaline preview single`.

Usage: browser_test.py TESSALINE PRESET_FRAME_CHECK [--screenshot OUT.png]

Starts the server on a free port in a scratch folder and checks that the page loads with its
controls and a full-resolution frame; that changing "Pattern Kind" changes which controls are
greyed; that dragging a slider shows draft frames and ends on a different full frame; that the
downloaded preset, rendered again by the host, gives the page's frame pixel for pixel, and so
does the command line the page shows. Stops the
server at the end, whatever happened.
"""
import base64
import os
import shlex
import signal
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select, WebDriverWait

SIZE = "640x360"


def start_server(tessaline, folder):
    server = subprocess.Popen([tessaline, "preview", "single", "--size", SIZE, "--port", "0"],
                              cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              text=True)
    line = server.stdout.readline()  # "preview: ... on http://127.0.0.1:PORT/ ..."
    if "http://127.0.0.1:" not in line:
        server.kill()
        raise SystemExit("the server did not start: " + line + server.stderr.read())
    return server, line.split("http://", 1)[1].split("/", 1)[0]


def browser(download_dir):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for a in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
              "--window-size=1500,980", "--force-device-scale-factor=1"):
        options.add_argument(a)
    options.add_experimental_option("prefs", {
        "download.default_directory": download_dir,
        "download.prompt_for_download": False,
    })
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def greyed(driver):
    return set(e.get_attribute("data-label")
               for e in driver.find_elements(By.CSS_SELECTOR, ".row.greyed"))


def frame_png(driver):
    """The PNG bytes the page's frame shows."""
    data = driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        fetch(document.getElementById('frame').src).then(r => r.arrayBuffer()).then(b => {
          let s = ''; const u = new Uint8Array(b);
          for (let i = 0; i < u.length; i += 0x8000) s += String.fromCharCode(...u.subarray(i, i + 0x8000));
          done(btoa(s));
        });""")
    return base64.b64decode(data)


def settled(driver, frames_before=None):
    """Waits until the page has nothing in flight and shows a full frame (a new one when
    frames_before is given)."""
    def ready(d):
        if not d.execute_script("return window.preview && window.preview.idle()"):
            return False
        frame = d.find_element(By.ID, "frame")
        if frame.get_attribute("data-kind") != "full":
            return False
        return frames_before is None or int(d.find_element(By.TAG_NAME, "body")
                                             .get_attribute("data-frames") or 0) > frames_before
    WebDriverWait(driver, 30, poll_frequency=0.05).until(ready)


def frames(driver):
    return int(driver.find_element(By.TAG_NAME, "body").get_attribute("data-frames") or 0)


def main():
    tessaline, check = sys.argv[1], sys.argv[2]
    screenshot = sys.argv[4] if len(sys.argv) > 4 and sys.argv[3] == "--screenshot" else None
    with tempfile.TemporaryDirectory(prefix="preview-browser-") as folder:
        server, address = start_server(tessaline, folder)
        driver = None
        try:
            driver = browser(folder)
            driver.set_script_timeout(20)
            driver.get("http://" + address + "/")
            settled(driver)
            assert driver.title.startswith("Tessaline Single"), driver.title
            labels = [e.get_attribute("data-label")
                      for e in driver.find_elements(By.CSS_SELECTOR, ".row")]
            assert "Pattern Kind" in labels and "Width" in labels and "Light Color" in labels
            assert driver.find_elements(By.CSS_SELECTOR, "fieldset[data-label='Material'] "
                                                         ".row[data-label='Glass']")
            print("page loaded:", len(labels), "controls;",
                  driver.find_element(By.ID, "render-info").text)

            # "Pattern Kind" decides which controls are greyed.
            before = greyed(driver)
            assert "Proportion" in before and "N Iterations" not in before, before
            n = frames(driver)
            Select(driver.find_element(By.CSS_SELECTOR, ".row[data-label='Pattern Kind'] select")
                   ).select_by_visible_text("Felices 02")
            settled(driver, n)
            after = greyed(driver)
            assert after != before, after
            assert "N Iterations" in after and "Proportion" not in after, after
            print("greyed with Zavitok 01:", sorted(before), "with Felices 02:", sorted(after))

            # A slider dragged: drafts while it moves, a new full frame when it is let go.
            first = frame_png(driver)
            n, drafts = frames(driver), int(driver.find_element(By.TAG_NAME, "body")
                                            .get_attribute("data-drafts") or 0)
            slider = driver.find_element(By.CSS_SELECTOR, ".row[data-label='Width'] input[type=range]")
            chain = ActionChains(driver).click_and_hold(slider)
            for _ in range(6):
                chain.move_by_offset(-12, 0).pause(0.15)
            chain.release().perform()
            settled(driver, n)
            moved = frame_png(driver)
            assert moved != first, "the frame did not change"
            drafts_now = int(driver.find_element(By.TAG_NAME, "body").get_attribute("data-drafts"))
            assert drafts_now > drafts, "no draft frame while the slider moved"
            width = driver.find_element(By.CSS_SELECTOR,
                                        ".row[data-label='Width'] input[type=number]")
            print("slider moved: Width", width.get_attribute("value"), "--",
                  drafts_now - drafts, "draft frames, then", driver.find_element(
                      By.ID, "render-info").text)

            # A bad value: refused, with the reason beside its control.
            width.send_keys(Keys.CONTROL, "a")
            width.send_keys("5000", Keys.ENTER)
            error = driver.find_element(By.CSS_SELECTOR, ".row[data-label='Width'] .error")
            WebDriverWait(driver, 10).until(lambda d: "valid range" in error.text)
            reason = error.text
            print("refused:", reason)

            # A click on the frame sets "Position" in layer pixels.
            frame = driver.find_element(By.ID, "frame")
            n = frames(driver)
            w, h = frame.size["width"], frame.size["height"]
            ActionChains(driver).move_to_element_with_offset(frame, -w // 4, h // 4).click().perform()
            settled(driver, n)
            position = driver.find_element(
                By.CSS_SELECTOR, ".row[data-label='Position'] input[type=text]").get_attribute("value")
            x, y = (int(v) for v in position.split(","))
            assert abs(x - 160) <= 3 and abs(y - 270) <= 3, position
            print("frame clicked: Position", position)

            # The "Information" panel: Help opens the help pages, the "i" the About box.
            panel = driver.find_element(By.ID, "panel")
            pw, ph = panel.size["width"], panel.size["height"]
            windows = set(driver.window_handles)
            ActionChains(driver).move_to_element_with_offset(panel, 13 - pw // 2, 20 - ph // 2).click().perform()
            WebDriverWait(driver, 10).until(lambda d: len(d.window_handles) > len(windows))
            page = driver.current_window_handle
            driver.switch_to.window((set(driver.window_handles) - windows).pop())
            WebDriverWait(driver, 10).until(lambda d: d.current_url.endswith("/help/index.html"))
            help_title = driver.title
            driver.close()
            driver.switch_to.window(page)
            ActionChains(driver).move_to_element_with_offset(panel, 80 - pw // 2, 20 - ph // 2).click().perform()
            WebDriverWait(driver, 10).until(lambda d: d.execute_script(
                "const i = document.getElementById('dialog');"
                "return !document.getElementById('dialog-box').hidden && i.complete && i.naturalWidth > 0"))
            size = driver.execute_script(
                "const i = document.getElementById('dialog'); return [i.naturalWidth, i.naturalHeight]")
            driver.find_element(By.ID, "dialog-close").click()
            print("panel: Help opened", repr(help_title), "; About box", size)

            if screenshot:
                driver.save_screenshot(screenshot)

            # The preset downloaded from the page renders as the page's full frame.
            preset = os.path.join(folder, "preset.json")
            driver.find_element(By.ID, "download-preset").click()
            WebDriverWait(driver, 20, poll_frequency=0.1).until(
                lambda d: os.path.exists(preset) and os.path.getsize(preset) > 0)
            page_frame = os.path.join(folder, "page-frame.png")
            with open(page_frame, "wb") as out:
                out.write(frame_png(driver))
            result = subprocess.run([check, "single", SIZE, preset, page_frame],
                                    capture_output=True, text=True, timeout=60)
            print("preset rendered again:", result.stdout.strip(), result.stderr.strip())
            assert result.returncode == 0, "the preset's render differs from the page's frame"

            # The command line the page shows renders the same frame (the same PNG encoder, so
            # the same file).
            driver.find_element(By.ID, "show-command").click()
            command = driver.find_element(By.ID, "command")
            WebDriverWait(driver, 10).until(lambda d: command.text.startswith("tessaline render"))
            words = shlex.split(command.text)
            words[0] = tessaline
            words[words.index("-o") + 1] = os.path.join(folder, "command-frame.png")
            subprocess.run(words, check=True, timeout=60)
            with open(os.path.join(folder, "command-frame.png"), "rb") as f:
                assert f.read() == frame_png(driver), "the command line renders another frame"
            print("command line rendered the same frame:", command.text)
        finally:
            if driver:
                driver.quit()
            server.send_signal(signal.SIGTERM)
            try:
                server.wait(timeout=15)
            except subprocess.TimeoutExpired:
                server.kill()
                raise SystemExit("the server did not stop on SIGTERM")
    print("ok")


if __name__ == "__main__":
    main()
