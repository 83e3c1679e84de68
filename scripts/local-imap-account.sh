#!/usr/bin/env bash
# A local IMAP account to try the program with: a Dovecot of its own on 127.0.0.1
# (implicit TLS on port 10993, STARTTLS on 10143) with one user and three messages (a
# plain-text note, an HTML newsletter with a remote image, a short reply), and that user
# as an IMAP account in the Velmora profile of the data root, synchronised once, so that
# ./run.sh opens on its inbox.
#
#   scripts/local-imap-account.sh          start the server, fill it once, add the account
#   scripts/local-imap-account.sh stop     end the server (by its PID)
#
# Needs root (Dovecot's mail processes run as nobody) and the Secret Service that ./run.sh
# uses for the store keys: run this script and ./run.sh in the same D-Bus session, with the
# same VELMORA_DATA_DIR. The server's state lives in VELMORA_IMAP_DEMO_DIR (default
# /tmp/velmora-imap-demo); the ports can be changed with VELMORA_IMAP_DEMO_PORT and
# VELMORA_IMAP_DEMO_TLS_PORT. The server's certificate is made for "localhost"; velaccount
# makes it the anchor of the host "localhost" alone, in the data root's trust folder, so
# that the program trusts it for this server and for no other host. VELMORA_ACCOUNT_TOOL
# names another velaccount than build/bin's.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=${VELMORA_IMAP_DEMO_DIR:-/tmp/velmora-imap-demo}
imap_port=${VELMORA_IMAP_DEMO_PORT:-10143}
imaps_port=${VELMORA_IMAP_DEMO_TLS_PORT:-10993}
user=demo
password=demo-password
peers="$root/tests/Infrastructure/peers/dovecot"
config="$dir/dovecot.conf"

stop_server() {
  if [ -f "$dir/run/master.pid" ]; then
    pid=$(cat "$dir/run/master.pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    rm -f "$dir/run/master.pid"
  fi
}

if [ "${1:-start}" = "stop" ]; then
  stop_server
  exit 0
fi

"$root/scripts/install-deps.sh"
tool=${VELMORA_ACCOUNT_TOOL:-$root/build/bin/velaccount}
if [ ! -x "$tool" ]; then
  (cd "$root" && { cmake --preset debug >/dev/null 2>&1 || true; } && cmake --build build -j3 --target velaccount)
fi

stop_server
mkdir -p "$dir"/{run,state,log,mail,tls}
chmod 755 "$dir"
chown 65534:65534 "$dir/mail"
"$peers/make-test-certificate.sh" "$dir/tls"
cp "$dir/tls/cert.pem" "$dir/tls/cacert.pem"
printf '%s:{PLAIN}%s::::\n' "$user" "$password" >"$dir/users"
: >"$dir/tokens"
sed -e "s|@BASE@|$dir|g" -e "s|@INSTANCE@|velmora-imap-demo-$imap_port|g" \
    -e "s|@IMAP_PORT@|$imap_port|g" -e "s|@IMAPS_PORT@|$imaps_port|g" -e "s|@IMAP_CAPABILITY@||g" -e "s|@MAILBOXES@||g" \
    "$peers/dovecot.conf.in" >"$config"
dovecot -c "$config" </dev/null >"$dir/log/start.log" 2>&1
for _ in $(seq 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$imaps_port") 2>/dev/null && break
  sleep 0.1
done

# The messages go in once; a second start finds them in place.
if [ ! -f "$dir/filled" ]; then
  save() { doveadm -c "$config" save -u "$user" -m INBOX; }
  save <<'MAIL'
From: Kim Schneider <kim@example.test>
To: Demo <demo@localhost>
Subject: Protokoll vom Dienstag
Date: Sun, 13 Dec 2026 18:10:00 +0100
Message-ID: <protokoll-1@example.test>
MIME-Version: 1.0
Content-Type: text/plain; charset=utf-8

Hallo,

anbei das Protokoll der Sitzung vom Dienstag.

Viele Grüße
Kim
MAIL
  save <<'MAIL'
From: =?utf-8?q?G=C3=A4rtnerei_S=C3=BC=C3=9Fholz?= <news@gaertnerei.example>
To: Demo <demo@localhost>
Subject: =?utf-8?q?Neuheiten_im_Dezember?=
Date: Mon, 14 Dec 2026 09:45:00 +0100
Message-ID: <newsletter-1@gaertnerei.example>
MIME-Version: 1.0
Content-Type: text/html; charset=utf-8

<html><body style="font-family:sans-serif">
<h2>Winterkollektion</h2>
<p>Christrosen, Amaryllis und Tannengrün sind eingetroffen.</p>
<img src="http://127.0.0.1:9/banner.png" width="480" height="120" alt="Banner">
<p>Ihre Gärtnerei Süßholz</p>
</body></html>
MAIL
  save <<'MAIL'
From: Jörg Weißenborn <joerg@example.test>
To: Demo <demo@localhost>
Subject: Re: Grundriss Obergeschoss
Date: Tue, 15 Dec 2026 07:30:00 +0100
Message-ID: <grundriss-2@example.test>
In-Reply-To: <grundriss-1@example.test>
MIME-Version: 1.0
Content-Type: text/plain; charset=utf-8

Die Wand zwischen Küche und Essbereich ist verschoben.
MAIL
  touch "$dir/filled"
fi

printf '%s\n' "$password" | "$tool" imap --address demo@localhost --name "Demo" \
  --host localhost --port "$imaps_port" --security tls --user "$user" --ca-folder "$dir/tls"
echo "Dovecot runs on 127.0.0.1:$imaps_port (TLS) and :$imap_port; stop it with: $0 stop"
