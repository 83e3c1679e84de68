#!/bin/sh
# Makes the self-signed certificate of the Dovecot test instance: a key and a
# certificate for the name localhost only (so that connecting by address must fail the
# host check), in the folder given as the only argument.
set -eu
folder=$1
mkdir -p "$folder"
openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 2 -subj "/CN=localhost" \
  -addext "subjectAltName=DNS:localhost" \
  -addext "basicConstraints=critical,CA:TRUE" \
  -keyout "$folder/key.pem" -out "$folder/cert.pem" 2>/dev/null
chmod 600 "$folder/key.pem"
