#!/usr/bin/python3
"""Writes a small JPEG of the given mode (RGB, L or CMYK) with Pillow: jpeg_peer.py MODE OUT"""
import sys

from PIL import Image

mode, out = sys.argv[1], sys.argv[2]
colour = {'RGB': (200, 30, 30), 'L': 120, 'CMYK': (0, 200, 200, 0)}[mode]
Image.new(mode, (8, 4), colour).save(out, 'JPEG')
