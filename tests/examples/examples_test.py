#!/usr/bin/env python3
"""The integrator's examples, run as an integrator would: every example job through --check, the
exit codes --check documents, then the examples and the Python client against the running program
and the stand-in yazarkasa-sim.

    examples_test.py <orvento-connection> <yazarkasa-sim> <docs/examples>
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

PROGRAM, SIM, EXAMPLES = (os.path.abspath(a) for a in sys.argv[1:4])
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAILED: " + message)


def run(*args, cwd=None):
    result = subprocess.run([PROGRAM, *args], capture_output=True, text=True, encoding="utf-8", timeout=60, cwd=cwd)
    return result.returncode, result.stdout + result.stderr


def read_ini(path):
    sections, current = {}, None
    with open(path, encoding="utf-8-sig") as f:
        for line in f.read().splitlines():
            if line.startswith("[") and line.endswith("]"):
                current = sections.setdefault(line[1:-1], {})
            elif current is not None and "=" in line:
                key, value = line.split("=", 1)
                current.setdefault(key, value)
    return sections


def with_port(text, port):
    return re.sub(r"(?m)^Port=.*$", f"Port={port}", text)


def drop(inbox, name, text):
    """As the reference says: written elsewhere on the same volume, then renamed into the inbox."""
    temporary = os.path.join(os.path.dirname(inbox), "." + name + ".tmp")
    with open(temporary, "w", encoding="utf-8", newline="") as f:
        f.write(text)
    os.replace(temporary, os.path.join(inbox, name))


def wait_for_answer(inbox, name, seconds=60):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        for folder in ("onay", "red"):
            path = os.path.join(inbox, folder, name)
            if os.path.exists(path):
                return folder, read_ini(path)
        time.sleep(0.05)
    return None, {}


examples = sorted(f for f in os.listdir(EXAMPLES) if f.endswith(".ini"))
tips = {}
for name in examples:
    with open(os.path.join(EXAMPLES, name), encoding="utf-8") as f:
        tips[name] = re.search(r"(?m)^Tip=(.*)$", f.read()).group(1)
check(sorted(tips.values()) == sorted(["SATIŞ", "İPTAL", "XRAPOR", "ZRAPOR", "TOPGUNSONU", "RESTART", "ODETIP"]),
      f"one example for every Tip: {tips}")

# --check on each example as it stands: it would be sent, to the endpoint its Tip names.
endpoints = {"SATIŞ": "CompleteSale", "İPTAL": "CancelSale", "XRAPOR": "QueryReport", "ZRAPOR": "QueryReport",
             "TOPGUNSONU": "PerformBatchEod", "RESTART": "RebootDevice", "ODETIP": "PaymentMediators"}
for name, tip in tips.items():
    code, out = run("--check", os.path.join(EXAMPLES, name))
    check(code == 0, f"--check {name}: exit {code}\n{out}")
    check(f"would be sent to https://127.0.0.1:4567/{endpoints[tip]}" in out, f"--check {name} names its endpoint\n{out}")
    check('"TransactionDate": "<date>",   "TransactionSequence": <sequence>,' in out, f"--check {name} placeholders\n{out}")

# The exit codes of --check, and the other modes.
with tempfile.TemporaryDirectory() as scratch:
    def job(name, data):
        path = os.path.join(scratch, name)
        with open(path, "wb") as f:
            f.write(data)
        return path
    sale = open(os.path.join(EXAMPLES, "satis.ini"), encoding="utf-8").read()
    unreadable_amount = job("tutar.ini", sale.replace("AltToplam=60", "AltToplam=60#5").encode())
    confirmed = job("onay.ini", sale.replace("Onay=0", "Onay=1").encode())
    cp1254 = job("cp1254.ini", "[YazarKasa]\r\nTip=SATIŞ\r\n".encode("cp1254"))
    unknown = job("bilinmeyen.ini", b"[YazarKasa]\r\nTip=SATIS\r\n")
    # The second item section [1] is the first one again, or another item under the same name.
    same_item = job("ayni.ini", sale.replace("[2]", "[1]").replace("KalemAdi=Simit\nKisimNo=1\nMiktar=3\nFiyat=10",
                                                                  "KalemAdi=Çay 500 g\nKisimNo=1\nMiktar=2\nFiyat=15").encode())
    other_item = job("farkli.ini", sale.replace("[2]", "[1]").encode())
    missing = os.path.join(scratch, "yok.ini")
    cases = [
        ([unreadable_amount], 1, 'Tutar okunamadı: [Fis] AltToplam="60#5" (ondalık ayırıcı'),
        ([cp1254], 1, "No mapping for the Unicode character"),
        ([unknown], 1, 'Bilinmeyen iş tipi "SATIS"'),
        ([same_item], 0, "  UYARI : ayni.ini: Kalem bölümü [1] birden çok kez var (içerikleri aynı)"),
        ([other_item], 1, "refused: HATA : farkli.ini: Kalem bölümü [1] birden çok kez var ve içerikleri farklı"),
        ([confirmed], 2, "not sent: Onay is not 0"),
        ([missing], 3, "cannot be read"),
        ([os.path.join(EXAMPLES, "satis.ini"), confirmed, unreadable_amount], 2, "AltToplam=60  ->  60"),
        ([], 64, "--check needs at least one job file"),
    ]
    for files, expected, text in cases:
        code, out = run("--check", *files)
        check(code == expected and text in out, f"--check {files}: exit {code}, expected {expected} and {text!r}\n{out}")
    # The modes write nothing, not even beside the program.
    code, out = run("--help")
    check(code == 0 and "--check" in out and "Exit codes" in out, f"--help: exit {code}\n{out}")
    code, out = run("--version")
    check(code == 0 and out.strip() == "Orvento Connection vs.1.02.01", f"--version: exit {code}\n{out}")
    code, out = run("--no-such-option")
    check(code == 64, f"an unknown option: exit {code}\n{out}")
    check(sorted(os.listdir(scratch)) == sorted(["tutar.ini", "onay.ini", "cp1254.ini", "bilinmeyen.ini", "ayni.ini",
                                                  "farkli.ini"]),
          f"--check writes nothing: {os.listdir(scratch)}")

# --check reads birim.ini beside the program, as the service does, and writes nothing there either.
with tempfile.TemporaryDirectory() as beside:
    copy = os.path.join(beside, os.path.basename(PROGRAM))
    shutil.copy2(PROGRAM, copy)
    with open(os.path.join(beside, "birim.ini"), "wb") as f:
        f.write(b"[Birim]\r\nADET=H87\r\n")
    with open(os.path.join(beside, "Ayar.ini"), "wb") as f:
        f.write(b"[Device]\r\neATKodu=AT1\r\ncbPort=4568\r\neIpAdres=10.0.0.1\r\n")
    before = {n: (os.stat(os.path.join(beside, n)).st_mtime_ns, open(os.path.join(beside, n), "rb").read())
              for n in os.listdir(beside)}
    result = subprocess.run([copy, "--check", os.path.join(EXAMPLES, "satis.ini")], capture_output=True, text=True,
                            encoding="utf-8", timeout=60, cwd=beside)
    check(result.returncode == 0 and '"UnitCode": "H87"' in result.stdout, f"--check uses birim.ini\n{result.stdout}")
    after = {n: (os.stat(os.path.join(beside, n)).st_mtime_ns, open(os.path.join(beside, n), "rb").read())
             for n in os.listdir(beside)}
    check(after == before, f"--check wrote beside the program: {sorted(set(after) ^ set(before))}")

# The examples and the client against the running program and the stand-in.
folder = tempfile.mkdtemp(prefix="orvento-examples-")
sim = subprocess.Popen([SIM, "--https-port", "off", "--http-port", "0", "--watch-stdin"], stdin=subprocess.PIPE,
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
program = None
try:
    port = None
    for line in sim.stdout:
        match = re.match(r"yazarkasa-sim: http 127\.0\.0\.1:(\d+)", line)
        if match:
            port = match.group(1)
        if "ready" in line:
            break
    check(port is not None, "the stand-in started")
    executable = os.path.join(folder, os.path.basename(PROGRAM))
    shutil.copy2(PROGRAM, executable)
    inbox = os.path.join(folder, "tavro")
    os.makedirs(inbox)
    environment = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    program = subprocess.Popen([executable], cwd=folder, env=environment, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    for name, tip in tips.items():
        with open(os.path.join(EXAMPLES, name), encoding="utf-8") as f:
            drop(inbox, name, with_port(f.read(), port))
        where, answer = wait_for_answer(inbox, name)
        check(where == "onay" and answer.get("Fis", {}).get("Onay") == "1", f"{name}: {where} {answer}")
        if tip == "SATIŞ":
            check(answer.get("Sonuc", {}).get("FaturaNo", "").startswith("ORV"), f"{name}: invoice number {answer}")
        if tip == "ZRAPOR":
            check(answer.get("Sonuc", {}).get("ZNo", "").isdigit(), f"{name}: Z number {answer}")
        check("Hata" not in answer, f"{name}: no [Hata] in a completed job")
    check(os.path.exists(os.path.join(folder, "odeme.ini")), "ODETIP wrote odeme.ini")

    # A refused sale carries the device's reason back.
    import urllib.request
    rule = '{"rules":[{"endpoint":"CompleteSale","action":"device-error","code":"E12","message":"Kart okunamadı"}]}'
    urllib.request.urlopen(urllib.request.Request(f"http://127.0.0.1:{port}/_sim/scenario", data=rule.encode()),
                           timeout=10).read()
    drop(inbox, "satis-red.ini", with_port(open(os.path.join(EXAMPLES, "satis.ini"), encoding="utf-8").read(), port))
    where, answer = wait_for_answer(inbox, "satis-red.ini")
    check(where == "red" and answer.get("Fis", {}).get("Onay") == "0", f"refused sale: {where} {answer}")
    check(answer.get("Hata") == {"Kaynak": "Cihaz", "Kod": "E12", "Mesaj": "Kart okunamadı"}, f"[Hata]: {answer}")
    check("Sonuc" not in answer, f"no [Sonuc] in a refused sale: {answer}")

    client = subprocess.run([sys.executable, os.path.join(EXAMPLES, "client.py"), folder, "--port", port,
                             "--timeout", "60"], capture_output=True, text=True, encoding="utf-8", timeout=120)
    check(client.returncode == 0 and "Onay=1" in client.stdout and "Sonuc FaturaNo=ORV" in client.stdout,
          f"client: exit {client.returncode}\n{client.stdout}{client.stderr}")
    check(not [f for f in os.listdir(folder) if f.endswith(".tmp")], "the client left no temporary file")
finally:
    if program:
        program.kill()
        program.wait()
    sim.stdin.close()
    sim.wait(timeout=30)
    shutil.rmtree(folder, ignore_errors=True)

print(f"{len(failures)} failure(s)" if failures else "all examples passed")
sys.exit(1 if failures else 0)
