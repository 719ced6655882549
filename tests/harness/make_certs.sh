#!/usr/bin/env bash
# make_certs.sh DIR NAME... : a fresh test CA and one leaf certificate for the names (and 127.0.0.1).
set -euo pipefail
dir=$1; shift
mkdir -p "$dir"
cd "$dir"
san="IP:127.0.0.1"
for n in "$@"; do san="$san,DNS:$n"; done

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=teralune test CA" \
  -keyout ca.key -out ca.pem \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=${1:-localhost}" -keyout leaf.key -out leaf.csr 2>/dev/null
cat > leaf.ext <<EXT
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=$san
EXT
openssl x509 -req -in leaf.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
  -extfile leaf.ext -out leaf.pem 2>/dev/null
rm -f leaf.csr leaf.ext ca.srl
