#!/usr/bin/env bash
# The user's alternative to the bridge, for the latency benchmark: what an integrator could write in
# a few lines. inotifywait reports each file renamed into or written in the inbox; one curl per job
# posts the sale (a body prepared once, with the job's EkBilgi put in), the answer is appended to
# the file and the file moved into onay/. No journal, no quiet period, no syncs, no safety.
#
#   inotify-curl.sh INBOX URL BODY-TEMPLATE   (the template holds @EKBILGI@ where EkBilgi goes)
set -u
inbox=$1 url=$2 template=$(cat "$3")
mkdir -p "$inbox/onay"
inotifywait -m -q -e moved_to -e close_write --format '%f' "$inbox" | while IFS= read -r name; do
  job="$inbox/$name"
  [ -f "$job" ] || continue
  marker=$(sed -n 's/^EkBilgi=\(.*\)\r$/\1/p' "$job")
  answer=$(curl -s -k -H 'Content-type: application/json' --data-binary "${template//@EKBILGI@/$marker}" "$url")
  printf '\r\n[Sonuc]\r\nCevap=%s\r\n' "$answer" >> "$job"
  mv -n "$job" "$inbox/onay/"
done
