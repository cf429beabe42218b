#!/usr/bin/env python3
"""A back office's side of the job-file contract, with Python's standard library alone.

Writes one sale as UTF-8 under a temporary name beside the inbox, renames it into tavro/ (so the
program never sees half a file), waits for the answer in tavro/onay/ or tavro/red/ and prints it.

    python3 client.py /path/to/orvento-folder --ip 127.0.0.1 --port 4567 --serial AT0000124707

Exit code: 0 the sale was completed (Onay=1), 1 it was not (Onay=0: refused, or completed without
an invoice number), 2 no answer within the time limit.
"""
import argparse
import locale
import os
import sys
import time
import uuid


def read_answer(path):
    """The answer as {section: {key: value}}; sections and keys as the program writes them."""
    sections, current = {}, None
    with open(path, encoding="utf-8-sig") as f:  # the answer starts with a byte order mark
        for line in f.read().splitlines():
            line = line.strip()
            if line.startswith("[") and line.endswith("]"):
                current = sections.setdefault(line[1:-1].strip(), {})
            elif current is not None and "=" in line:
                key, value = line.split("=", 1)
                current.setdefault(key.strip(), value.strip())
    return sections


def amount(value, decimal):
    """An amount as the program reads it: the user's decimal separator, no grouping."""
    return f"{value:.2f}".replace(".", decimal)


def sale_job(args, decimal):
    lines = [
        "[YazarKasa]", f"IP={args.ip}", f"Port={args.port}", f"SeriNo={args.serial}", "Tip=SATIŞ", "",
        "[Fis]", "Onay=0", f"AltToplam={amount(45.5, decimal)}", "IndirimTutari=0",
        "OdemeTuru=1", f"OdemeTutari={amount(45.5, decimal)}", "",
        "[Musteri]", "eSenaryo=1", "Adi=Ayşe", "Soyadi=Yılmaz", "",
        "[1]", "KalemAdi=Çay 500 g", "KisimNo=1", "Miktar=1", f"Fiyat={amount(30.5, decimal)}", "Birim=ADET", "",
        "[2]", "KalemAdi=Simit", "KisimNo=1", "Miktar=3", f"Fiyat={amount(5, decimal)}", "Birim=ADET", "",
    ]
    return "\r\n".join(lines).encode("utf-8")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder", help="the folder of orvento-connection (tavro/ is in it)")
    parser.add_argument("--ip", default="127.0.0.1")
    parser.add_argument("--port", default="4567")
    parser.add_argument("--serial", default="AT0000124707")
    parser.add_argument("--decimal", help="decimal separator; by default this user's, as the program reads it")
    parser.add_argument("--timeout", type=float, default=240, help="seconds to wait for the answer")
    args = parser.parse_args()

    locale.setlocale(locale.LC_ALL, "")
    decimal = args.decimal or locale.localeconv()["decimal_point"]
    inbox = os.path.join(args.folder, "tavro")
    # A name used once: the program knows a job by its name and its bytes.
    name = f"satis-{time.strftime('%Y%m%d-%H%M%S')}-{uuid.uuid4().hex[:8]}.ini"

    # Written beside the inbox, on the same volume, then renamed into it: the program takes a
    # renamed file at once and never reads it half-written.
    temporary = os.path.join(args.folder, "." + name + ".tmp")
    with open(temporary, "wb") as f:
        f.write(sale_job(args, decimal))
        f.flush()
        os.fsync(f.fileno())
    os.replace(temporary, os.path.join(inbox, name))
    print(f"sent {name}")

    deadline = time.monotonic() + args.timeout
    while time.monotonic() < deadline:
        for folder in ("onay", "red"):
            path = os.path.join(inbox, folder, name)
            if os.path.exists(path):
                answer = read_answer(path)
                onay = answer.get("Fis", {}).get("Onay", "0")
                print(f"{folder}/{name}: Onay={onay}")
                for key, value in answer.get("Sonuc", {}).items():
                    print(f"  Sonuc {key}={value}")
                for key, value in answer.get("Hata", {}).items():
                    print(f"  Hata {key}={value}")
                return 0 if onay == "1" else 1
        time.sleep(0.1)
    print(f"no answer for {name} within {args.timeout:g} s (is the automatic receipt service on?)")
    return 2


if __name__ == "__main__":
    sys.exit(main())
