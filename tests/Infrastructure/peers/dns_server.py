#!/usr/bin/python3
"""A scripted DNS server for the discovery tests (python3-dnslib), on 127.0.0.1 over
UDP and TCP.

    dns_server.py PORT ANSWERS.json LOG

ANSWERS.json maps "<name> <type>" (the name lower case with its trailing dot, the
type as MX, SRV, CNAME...) to a list of resource records in zone-file syntax; those
records, in that order, are the whole answer section, so a test can put CNAMEs or
addresses beside the asked records. A question without an entry gets NXDOMAIN. Every
question is appended to LOG as "<name> <type>".
"""
import json
import sys
import time

from dnslib import QTYPE, RCODE, RR
from dnslib.server import BaseResolver, DNSServer


class ScriptedResolver(BaseResolver):
    def __init__(self, answers, log):
        self.answers = {key.lower(): [rr for line in lines for rr in RR.fromZone(line)] for key, lines in answers.items()}
        self.log = log

    def resolve(self, request, handler):
        reply = request.reply()
        name = str(request.q.qname).lower()
        kind = QTYPE[request.q.qtype]
        with open(self.log, "a") as log:
            log.write(f"{name} {kind}\n")
        records = self.answers.get(f"{name} {kind}".lower())
        if records is None:
            reply.header.rcode = RCODE.NXDOMAIN
        else:
            for rr in records:
                reply.add_answer(rr)
        return reply


def main():
    port = int(sys.argv[1])
    with open(sys.argv[2]) as source:
        answers = json.load(source)
    resolver = ScriptedResolver(answers, sys.argv[3])
    servers = [DNSServer(resolver, port=port, address="127.0.0.1", tcp=tcp) for tcp in (False, True)]
    for server in servers:
        server.start_thread()
    while all(server.isAlive() for server in servers):
        time.sleep(0.5)


if __name__ == "__main__":
    main()
