"""Our own two-tone line drawings for the glyph catalogue.

Every drawing is stroke based on a 24 x 24 canvas: the subject ("motif") in the base colour with a
thin stroke, and an optional modifier ("badge") in the accent colour with a heavier stroke, both
with round caps and joins on the enclosing group. A name is split into a motif (the longest
leading run of words that has a drawing) and the words after it, which choose the badge.

Motifs are written with absolute path commands only (M L H V C Q A Z) and with circle and rect
elements, so that they can be shrunk numerically to leave room for a badge without any nested
transform.
"""

import re

BASE = "#2F3B46"
ACCENT = "currentColor"
BASE_WIDTH = "0.74"
ACCENT_WIDTH = "1.06"

# --- motifs: lists of shapes; a shape is ("path", d) | ("circle", cx, cy, r) | ("rect", x, y, w, h, rx)
#     | ("dot", cx, cy, r) (a small filled dot in the base colour)

ENVELOPE = [("rect", 3, 5, 18, 13, 2), ("path", "M3.6 6.6L12 12.2L20.4 6.6")]
ENVELOPE_OPEN = [("path", "M3 10.2L12 4.2L21 10.2V16.5A1.5 1.5 0 0 1 19.5 18H4.5A1.5 1.5 0 0 1 3 16.5Z"),
                 ("path", "M3.6 10.6L12 15.6L20.4 10.6")]
CALENDAR = [("rect", 3.5, 4.5, 17, 15, 2), ("path", "M3.5 9H20.5"), ("path", "M8 3V6"), ("path", "M16 3V6")]
DOCUMENT = [("path", "M6.5 3H13.5L18.5 8V19A1.5 1.5 0 0 1 17 20.5H6.5A1.5 1.5 0 0 1 5 19V4.5A1.5 1.5 0 0 1 6.5 3Z"),
            ("path", "M13.5 3V8H18.5")]
FOLDER = [("path", "M3 7A1.5 1.5 0 0 1 4.5 5.5H9L11 7.5H19.5A1.5 1.5 0 0 1 21 9V17A1.5 1.5 0 0 1 19.5 18.5H4.5A1.5 1.5 0 0 1 3 17Z")]
PERSON = [("circle", 12, 8, 3.6), ("path", "M5 19.5C5 15.9 8 14 12 14C16 14 19 15.9 19 19.5")]
PEOPLE = [("circle", 9, 8.5, 3.1), ("path", "M3.5 19C3.5 15.8 6 14.2 9 14.2C12 14.2 14.5 15.8 14.5 19"),
          ("circle", 16.5, 9, 2.4), ("path", "M15.8 13.8C18.6 13.7 20.5 15.2 20.5 17.8")]
CLIPBOARD = [("rect", 5, 4.5, 14, 16, 1.8), ("rect", 9, 3, 6, 3, 1)]
IMAGE = [("rect", 3.5, 4.5, 17, 15, 2), ("circle", 15.5, 9, 1.6),
         ("path", "M3.8 17L9 11.8L14.5 17.2"), ("path", "M13 15.6L15.6 13L20.2 17.4")]
BOX = [("path", "M3.5 8.5L12 4L20.5 8.5V16L12 20.5L3.5 16Z"), ("path", "M3.5 8.5L12 13L20.5 8.5"), ("path", "M12 13V20.5")]
ARCHIVE = [("rect", 3, 4, 18, 4.5, 1), ("path", "M4.5 8.5V18A1.5 1.5 0 0 0 6 19.5H18A1.5 1.5 0 0 0 19.5 18V8.5"),
           ("path", "M10 12H14")]
WINDOW = [("rect", 3, 4.5, 18, 15, 2), ("path", "M3 8.5H21")]
PANEL_LEFT = [("rect", 3, 4.5, 18, 15, 2), ("path", "M9 4.5V19.5")]
PANEL_RIGHT = [("rect", 3, 4.5, 18, 15, 2), ("path", "M15 4.5V19.5")]
CIRCLE = [("circle", 12, 12, 8.5)]
SHIELD = [("path", "M12 3L19 5.8V11C19 15.4 16.1 18.8 12 20.6C7.9 18.8 5 15.4 5 11V5.8Z")]
LOCK = [("rect", 5, 10.5, 14, 9.5, 2), ("path", "M8 10.5V7.5A4 4 0 0 1 16 7.5V10.5"), ("dot", 12, 15.2, 1.1)]
LOCK_OPEN = [("rect", 5, 10.5, 14, 9.5, 2), ("path", "M8 10.5V7.5A4 4 0 0 1 15.8 6.3"), ("dot", 12, 15.2, 1.1)]
LINK = [("path", "M10 8H7.5A4 4 0 0 0 7.5 16H10"), ("path", "M14 8H16.5A4 4 0 0 1 16.5 16H14"), ("path", "M8.5 12H15.5")]
TAG = [("path", "M3.5 5V11L12.5 20L20 12.5L11 3.5H5A1.5 1.5 0 0 0 3.5 5Z"), ("circle", 8, 8, 1.4)]
STAR = [("path", "M12 3.5L14.6 8.8L20.4 9.6L16.2 13.7L17.2 19.5L12 16.8L6.8 19.5L7.8 13.7L3.6 9.6L9.4 8.8Z")]
HEART = [("path", "M12 19.5C7 15.8 3.5 12.6 3.5 9A4.2 4.2 0 0 1 12 7A4.2 4.2 0 0 1 20.5 9C20.5 12.6 17 15.8 12 19.5Z")]
FLAG = [("path", "M5.5 20.5V4"), ("path", "M5.5 4.5H18.5L16 8.8L18.5 13H5.5")]
NOTE = [("path", "M5 4.5H19V14.5L14 19.5H5Z"), ("path", "M14 19.5V14.5H19")]
SEARCH = [("circle", 10.5, 10.5, 6), ("path", "M15 15L20 20")]
GEAR = [("circle", 12, 12, 3),
        ("path", "M10.4 3.5H13.6L14.1 5.9L16.2 7.1L18.5 6.3L20.1 9.1L18.3 10.8V13.2L20.1 14.9L18.5 17.7L16.2 16.9"
                 "L14.1 18.1L13.6 20.5H10.4L9.9 18.1L7.8 16.9L5.5 17.7L3.9 14.9L5.7 13.2V10.8L3.9 9.1L5.5 6.3L7.8 7.1L9.9 5.9Z")]
BELL = [("path", "M6 16.5V11A6 6 0 0 1 18 11V16.5L19.5 18H4.5Z"), ("path", "M10 20.5H14"), ("path", "M12 3V5")]
MIC = [("rect", 9, 3, 6, 10.5, 3), ("path", "M6 11A6 6 0 0 0 18 11"), ("path", "M12 17V20.5"), ("path", "M9 20.5H15")]
SPEAKER = [("path", "M4 9.5H7.5L12 5.5V18.5L7.5 14.5H4Z"), ("path", "M15 9A4 4 0 0 1 15 15"), ("path", "M17.5 6.5A7.5 7.5 0 0 1 17.5 17.5")]
PRINTER = [("path", "M7 9V4H17V9"), ("rect", 3.5, 9, 17, 7.5, 1.5), ("rect", 7, 13.5, 10, 6.5, 0.8)]
SEND = [("path", "M4 4.5L20.5 12L4 19.5L6.8 12Z"), ("path", "M6.8 12H12.5")]
EYE = [("path", "M2.8 12C5 7.8 8.2 5.8 12 5.8C15.8 5.8 19 7.8 21.2 12C19 16.2 15.8 18.2 12 18.2C8.2 18.2 5 16.2 2.8 12Z"),
       ("circle", 12, 12, 3)]
CODE = [("path", "M8.5 7L3.5 12L8.5 17"), ("path", "M15.5 7L20.5 12L15.5 17"), ("path", "M13.5 5L10.5 19")]
DATABASE = [("path", "M5 6V18C5 19.4 8.1 20.5 12 20.5C15.9 20.5 19 19.4 19 18V6"),
            ("path", "M5 6C5 4.6 8.1 3.5 12 3.5C15.9 3.5 19 4.6 19 6C19 7.4 15.9 8.5 12 8.5C8.1 8.5 5 7.4 5 6Z"),
            ("path", "M5 12C5 13.4 8.1 14.5 12 14.5C15.9 14.5 19 13.4 19 12")]
BUG = [("rect", 7.5, 7.5, 9, 12, 4.5), ("path", "M9.5 7.5A2.5 2.5 0 0 1 14.5 7.5"), ("path", "M12 11V19.5"),
       ("path", "M7.5 12H4"), ("path", "M16.5 12H20"), ("path", "M7.8 16H4.5"), ("path", "M16.2 16H19.5"),
       ("path", "M8 9.2L5 7"), ("path", "M16 9.2L19 7")]
KEY = [("circle", 8, 15.5, 4), ("path", "M10.8 12.7L19.5 4"), ("path", "M16.5 7L19 9.5"), ("path", "M14.2 9.3L16 11.1")]
HOME = [("path", "M3.5 11L12 4L20.5 11"), ("path", "M5.5 9.5V19.5H18.5V9.5"), ("path", "M10 19.5V14H14V19.5")]
LIGHTBULB = [("path", "M9 17V15.2C7.2 14 6 12.1 6 9.8A6 6 0 0 1 18 9.8C18 12.1 16.8 14 15 15.2V17Z"), ("path", "M9.5 20.5H14.5")]
CHECK_CIRCLE = [("circle", 12, 12, 8.5)]
CLOCK = [("circle", 12, 12, 8.5), ("path", "M12 7V12L15.5 14")]
GLOBE = [("circle", 12, 12, 8.5), ("path", "M3.5 12H20.5"), ("path", "M12 3.5C9.6 6 8.6 9 8.6 12C8.6 15 9.6 18 12 20.5"),
         ("path", "M12 3.5C14.4 6 15.4 9 15.4 12C15.4 15 14.4 18 12 20.5")]
TRASH = [("path", "M4 6.5H20"), ("path", "M9.5 6.5V4.5H14.5V6.5"), ("path", "M6 6.5L7 19A1.5 1.5 0 0 0 8.5 20.5H15.5A1.5 1.5 0 0 0 17 19L18 6.5")]
DISMISS = [("path", "M6 6L18 18"), ("path", "M18 6L6 18")]
GRID = [("rect", 4, 4, 6.5, 6.5, 1.2), ("rect", 13.5, 4, 6.5, 6.5, 1.2), ("rect", 4, 13.5, 6.5, 6.5, 1.2), ("rect", 13.5, 13.5, 6.5, 6.5, 1.2)]
FLASH = [("path", "M13.5 3L5.5 13.5H11.5L10.5 21L18.5 10.5H12.5Z")]
PULSE = [("path", "M3 12H7.5L9.5 7L13 17.5L15.5 10L17 12H21")]
MOON = [("path", "M18.5 15.5A8 8 0 0 1 8.5 5.5A8 8 0 1 0 18.5 15.5Z")]
CONTENT = [("rect", 3.5, 4.5, 17, 15, 2), ("path", "M7 9H17"), ("path", "M7 12.5H17"), ("path", "M7 16H12.5")]
TEXT_LINES = [("path", "M4 6H20"), ("path", "M4 10H20"), ("path", "M4 14H20"), ("path", "M4 18H13")]
TEXT_A = [("path", "M5 19L10.5 5H11.5L17 19"), ("path", "M7.2 14H14.8")]
TEXT_B = [("path", "M7 4.5H12.5A3.6 3.6 0 0 1 12.5 11.7H7Z"), ("path", "M7 11.7H13.5A3.9 3.9 0 0 1 13.5 19.5H7Z")]
TRANSLATE = [("path", "M3.5 6H12.5"), ("path", "M8 4V6"), ("path", "M10.5 6C9.8 9.6 7.5 12.5 4 14"),
             ("path", "M6.5 9C7.8 11 9.5 12.6 11.5 13.5"), ("path", "M12 20L16 10.5L20 20"), ("path", "M13.3 17H18.7")]
SYMBOLS = [("circle", 7.5, 7.5, 3), ("path", "M14 5H20"), ("path", "M17 5V10.5"), ("path", "M4.5 14L10.5 20"),
           ("path", "M10.5 14L4.5 20"), ("path", "M14 17H20"), ("dot", 17, 14.4, 0.9), ("dot", 17, 19.6, 0.9)]
LINE = [("path", "M4 12H20")]
SELECT_ALL = [("rect", 4, 4, 16, 16, 2)]
RENAME = [("rect", 3, 7.5, 13, 9, 1.5), ("path", "M19 5V19"), ("path", "M17 5H21"), ("path", "M17 19H21"), ("path", "M6 12H10")]
RULES = [("path", "M5 6H12"), ("path", "M5 12H12"), ("path", "M5 18H12")]
RULES_CHECKS = [("path", "M15 6L16.5 7.5L19.5 4.5"), ("path", "M15 12L16.5 13.5L19.5 10.5"), ("path", "M15 18L16.5 19.5L19.5 16.5")]
CATEGORIES = [("path", "M3.5 6V10.5L10.5 17.5L16.5 11.5L9.5 4.5H5A1.5 1.5 0 0 0 3.5 6Z"), ("path", "M12.5 4.5L19.5 11.5L13.5 17.5"),
              ("circle", 7, 8, 1.2)]
STATUS = [("circle", 12, 12, 8.5), ("path", "M12 3.5A8.5 8.5 0 0 1 20.5 12H12Z")]
PRESENCE = [("circle", 12, 12, 8.5)]
QUESTION = [("circle", 12, 12, 8.5), ("path", "M9.5 9.5A2.5 2.5 0 1 1 13 11.8C12.3 12.2 12 12.7 12 13.5V14"), ("dot", 12, 16.8, 0.9)]
INFO = [("circle", 12, 12, 8.5), ("path", "M12 11V16.5"), ("dot", 12, 7.8, 0.9)]
WARNING = [("path", "M12 4L21 19.5H3Z"), ("path", "M12 10V14.5"), ("dot", 12, 17, 0.9)]
ATTACH = [("path", "M16.5 10.5L10.5 16.5A3.2 3.2 0 0 1 6 12L12.6 5.4A2.2 2.2 0 0 1 15.7 8.5L9.5 14.7A1.1 1.1 0 0 1 8 13.2L13.5 7.7")]
BOOK = [("path", "M6.5 3.5H18.5V20.5H6.5A1.5 1.5 0 0 1 5 19V5A1.5 1.5 0 0 1 6.5 3.5Z"), ("path", "M5 17.5H18.5"),
        ("circle", 12, 9, 2), ("path", "M8.8 14.5C9.2 12.9 10.4 12.2 12 12.2C13.6 12.2 14.8 12.9 15.2 14.5")]
BROOM = [("path", "M19.5 4L13 10.5"), ("path", "M10.5 9L15 13.5L13 19.5L4.5 11Z"), ("path", "M8 16L10 14")]
MOVE = [("rect", 3.5, 6, 11, 12, 1.5)]
PEN = [("path", "M15 4.5L19.5 9L8.5 20H4V15.5Z"), ("path", "M13 6.5L17.5 11")]
EDIT = PEN
MONEY = [("rect", 3, 6.5, 18, 11, 1.5), ("circle", 12, 12, 2.6)]
WALLET = [("path", "M4 7.5A2 2 0 0 1 6 5.5H18V8.5"), ("rect", 4, 8.5, 16, 11, 1.8), ("circle", 16, 14, 1)]
BRIEFCASE = [("rect", 3.5, 7.5, 17, 12, 2), ("path", "M9 7.5V5.5A1 1 0 0 1 10 4.5H14A1 1 0 0 1 15 5.5V7.5"), ("path", "M3.5 12.5H20.5")]
CART = [("path", "M3 4.5H5.5L8 15.5H18L20 8H6.5"), ("circle", 9, 19, 1.4), ("circle", 17, 19, 1.4)]
CLOUD = [("path", "M7 18.5A4 4 0 0 1 6.6 10.5A5.5 5.5 0 0 1 17.2 9.2A4.7 4.7 0 0 1 17.5 18.5Z")]
TIMER = [("circle", 12, 13, 7.5), ("path", "M12 13V9.5"), ("path", "M10 3.5H14"), ("path", "M18 7L19.3 5.7")]
MAP = [("path", "M3.5 6L9 4L15 6L20.5 4V18L15 20L9 18L3.5 20Z"), ("path", "M9 4V18"), ("path", "M15 6V20")]
LOCATION = [("path", "M12 20.5C8 16.2 5.5 12.8 5.5 9.5A6.5 6.5 0 0 1 18.5 9.5C18.5 12.8 16 16.2 12 20.5Z"), ("circle", 12, 9.5, 2.4)]
PLAY = [("path", "M7.5 4.5L18.5 12L7.5 19.5Z")]
PAUSE = [("rect", 6.5, 5, 3.5, 14, 1), ("rect", 14, 5, 3.5, 14, 1)]
STOP = [("rect", 5.5, 5.5, 13, 13, 2)]
VIDEO = [("rect", 3, 6.5, 12.5, 11, 2), ("path", "M15.5 10.5L21 7.5V16.5L15.5 13.5")]
RECEIPT = [("path", "M5.5 3.5H18.5V20.5L16.3 19L14.2 20.5L12 19L9.8 20.5L7.7 19L5.5 20.5Z"), ("path", "M9 8H15"), ("path", "M9 11.5H15")]
SUN = [("circle", 12, 12, 4), ("path", "M12 3V5"), ("path", "M12 19V21"), ("path", "M3 12H5"), ("path", "M19 12H21"),
       ("path", "M5.6 5.6L7 7"), ("path", "M17 17L18.4 18.4"), ("path", "M5.6 18.4L7 17"), ("path", "M17 7L18.4 5.6")]
WRENCH = [("path", "M14.5 3.8A4.8 4.8 0 0 0 9.9 10L3.8 16.1A2.1 2.1 0 0 0 6.8 19.1L12.9 13A4.8 4.8 0 0 0 19.1 8.4L16.2 11.3L13.4 10.5L12.6 7.7L15.5 4.8Z")]
TRUCK = [("path", "M3 6.5H14V16.5H3Z"), ("path", "M14 10H18L21 13.2V16.5H14"), ("circle", 7, 17.5, 1.8), ("circle", 17.5, 17.5, 1.8)]
COFFEE = [("path", "M5 8.5H16V14A5 5 0 0 1 11 19H10A5 5 0 0 1 5 14Z"), ("path", "M16 10H17.5A2.5 2.5 0 0 1 17.5 15H16"),
          ("path", "M8 3.5V5.5"), ("path", "M11.5 3.5V5.5")]
BUILDING = [("rect", 5, 3.5, 10, 17, 1), ("path", "M15 9H19V20.5H15"), ("path", "M8 7H8.1"), ("path", "M11.5 7H11.6"),
            ("path", "M8 11H8.1"), ("path", "M11.5 11H11.6"), ("path", "M8.5 20.5V16.5H11.5V20.5")]
CERTIFICATE = [("rect", 3, 4.5, 18, 12, 1.5), ("path", "M6.5 8.5H13"), ("path", "M6.5 12H10"), ("circle", 16, 12, 2.2), ("path", "M14.8 14L14.5 19.5L16 18.5L17.5 19.5L17.2 14")]
CHART = [("path", "M4 20H20"), ("rect", 5.5, 11, 3, 6.5, 0.6), ("rect", 10.5, 6, 3, 11.5, 0.6), ("rect", 15.5, 9, 3, 8.5, 0.6)]
CALCULATOR = [("rect", 5, 3, 14, 18, 2), ("rect", 7.5, 5.5, 9, 3.5, 0.6), ("dot", 9, 12.5, 0.8), ("dot", 12, 12.5, 0.8),
              ("dot", 15, 12.5, 0.8), ("dot", 9, 16.5, 0.8), ("dot", 12, 16.5, 0.8), ("dot", 15, 16.5, 0.8)]
CURSOR = [("path", "M6 3.5L18 13.5L12.5 14.2L15.2 19.8L13 20.8L10.3 15.2L6 19Z")]
ERASER = [("path", "M8.5 19.5L3.8 14.8A1.5 1.5 0 0 1 3.8 12.7L12.7 3.8A1.5 1.5 0 0 1 14.8 3.8L20.2 9.2A1.5 1.5 0 0 1 20.2 11.3L12 19.5Z"),
          ("path", "M8 8.5L15.5 16"), ("path", "M12 19.5H20")]
CROP = [("path", "M7 3V17H21"), ("path", "M3 7H17V21")]
EARTH = GLOBE
BARCODE = [("path", "M4 7V4H7"), ("path", "M17 4H20V7"), ("path", "M20 17V20H17"), ("path", "M7 20H4V17"),
           ("path", "M8 8V16"), ("path", "M11 8V16"), ("path", "M13.5 8V16"), ("path", "M16 8V16")]
BOARD = [("rect", 3, 4.5, 18, 12, 1.5), ("path", "M12 16.5V20.5"), ("path", "M8 20.5H16")]
BRANCH = [("circle", 7, 5.5, 2), ("circle", 7, 18.5, 2), ("circle", 17, 7.5, 2), ("path", "M7 7.5V16.5"), ("path", "M17 9.5C17 13.5 7 12 7 16.5")]
FORM = [("rect", 4, 3.5, 16, 17, 2), ("rect", 7, 7, 10, 3, 0.8), ("rect", 7, 13, 10, 3, 0.8)]
HAND = [("path", "M8 12V6A1.3 1.3 0 0 1 10.6 6V11"), ("path", "M10.6 10.5V4.5A1.3 1.3 0 0 1 13.2 4.5V10.5"),
        ("path", "M13.2 10.5V5.5A1.3 1.3 0 0 1 15.8 5.5V12"), ("path", "M15.8 9A1.3 1.3 0 0 1 18.4 9V14A6.5 6.5 0 0 1 11.9 20.5C9.5 20.5 8 19.5 6.5 17.5L4.5 14.5A1.3 1.3 0 0 1 6.7 13.2L8 15")]
HIGHLIGHT = [("path", "M14.5 4L19.5 9L11 17.5H6.5V13Z"), ("path", "M4 20.5H20")]
HISTORY = [("path", "M4.5 12A7.5 7.5 0 1 0 6.7 6.7"), ("path", "M4.5 4V8H8.5"), ("path", "M12 8V12L14.5 14.5")]
INKING = [("path", "M16 3.5L20.5 8L11.5 17L7 12.5Z"), ("path", "M7 12.5L4 20L11.5 17")]
NEWS = [("rect", 3, 4.5, 15, 15, 1.5), ("path", "M18 8H21V17.5A2 2 0 0 1 17 17.5"), ("rect", 6, 8, 5, 4, 0.5), ("path", "M13.5 8.5H15"), ("path", "M6 15.5H15")]
PAGE_FIT = [("rect", 4, 3, 16, 18, 2), ("path", "M8 9V7H10"), ("path", "M14 7H16V9"), ("path", "M16 15V17H14"), ("path", "M10 17H8V15")]
FULLSCREEN = [("path", "M4 9V4H9"), ("path", "M15 4H20V9"), ("path", "M20 15V20H15"), ("path", "M9 20H4V15")]
RIBBON = [("circle", 12, 9, 5.5), ("path", "M9 13.8L7.5 20.5L12 18L16.5 20.5L15 13.8")]
RULER = [("path", "M3.5 15.5L15.5 3.5L20.5 8.5L8.5 20.5Z"), ("path", "M7 12L9 14"), ("path", "M10 9L12 11"), ("path", "M13 6L15 8")]
SCRIPT = [("path", "M7 4H18A2 2 0 0 1 18 8H16V18A2.5 2.5 0 0 1 13.5 20.5H5.5A2.5 2.5 0 0 1 8 18V6A2 2 0 0 0 7 4A2 2 0 0 0 5 6V8H8"),
          ("path", "M11 10H13.5"), ("path", "M11 14H13.5")]
SLIDE = [("rect", 3, 4.5, 18, 13, 1.5), ("path", "M10 8.5L14.5 11L10 13.5Z"), ("path", "M8 20.5H16")]
SPLIT = [("rect", 3.5, 4, 17, 16, 2), ("path", "M3.5 12H20.5")]
STAMP = [("path", "M9.5 11.5V9A2.5 2.5 0 1 1 14.5 9V11.5"), ("path", "M4.5 16.5V14A2.5 2.5 0 0 1 7 11.5H17A2.5 2.5 0 0 1 19.5 14V16.5Z"), ("path", "M5 20H19")]
TABLET = [("rect", 4, 3, 16, 18, 2), ("path", "M10.5 18H13.5")]
TASK_LIST = [("path", "M10 6.5H20"), ("path", "M10 12H20"), ("path", "M10 17.5H20"), ("path", "M3.8 6.5L5.2 7.9L7.6 5.5"),
             ("path", "M3.8 12L5.2 13.4L7.6 11"), ("path", "M3.8 17.5L5.2 18.9L7.6 16.5")]
TEXTBOX = [("rect", 3.5, 3.5, 17, 17, 2), ("path", "M7.5 8H16.5"), ("path", "M12 8V16.5")]
TICKET = [("path", "M5 9.5A2.5 2.5 0 0 1 5 14.5V16.5H19V14.5A2.5 2.5 0 0 1 19 9.5V7.5H5ZM14.5 7.5V16.5")]
TOOLBOX = [("rect", 3, 8, 18, 11.5, 1.8), ("path", "M9 8V5.5A1 1 0 0 1 10 4.5H14A1 1 0 0 1 15 5.5V8"), ("path", "M3 13H21"), ("path", "M8 12V14.5"), ("path", "M16 12V14.5")]
SCAN = [("path", "M4 8V5.5A1.5 1.5 0 0 1 5.5 4H8"), ("path", "M16 4H18.5A1.5 1.5 0 0 1 20 5.5V8"),
        ("path", "M20 16V18.5A1.5 1.5 0 0 1 18.5 20H16"), ("path", "M8 20H5.5A1.5 1.5 0 0 1 4 18.5V16"), ("path", "M8 9.5H16"), ("path", "M8 14.5H13")]
READING = [("rect", 6, 3, 12, 18, 2), ("path", "M9 7.5H15"), ("path", "M9 11H15"), ("path", "M9 14.5H13")]
ACCESSIBILITY = [("circle", 12, 5, 1.8), ("path", "M5 8.5L12 10L19 8.5"), ("path", "M12 10V14"), ("path", "M12 14L9 20"), ("path", "M12 14L15 20")]
APPS = [("rect", 4, 4, 6.5, 6.5, 1.2), ("rect", 4, 13.5, 6.5, 6.5, 1.2), ("rect", 13.5, 13.5, 6.5, 6.5, 1.2), ("path", "M16.75 3.8V10.7"), ("path", "M13.3 7.25H20.2")]
APPS_LIST = [("rect", 4, 4, 5, 5, 1), ("rect", 4, 15, 5, 5, 1), ("path", "M12 6.5H20"), ("path", "M12 17.5H20"), ("path", "M4 12H20")]
COLOR = [("path", "M12 3.5A8.5 8.5 0 0 0 12 20.5C13.4 20.5 14 19.6 14 18.7C14 17.5 13 17.2 13 16.2C13 15.3 13.8 14.5 14.8 14.5H17A3.5 3.5 0 0 0 20.5 11C20.5 6.9 16.7 3.5 12 3.5Z"),
         ("dot", 8, 10, 1), ("dot", 11, 7, 1), ("dot", 15.5, 7.8, 1)]
COPY = [("rect", 8, 8, 12, 12.5, 1.8), ("path", "M16 8V5A1.5 1.5 0 0 0 14.5 3.5H5.5A1.5 1.5 0 0 0 4 5V14.5A1.5 1.5 0 0 0 5.5 16H8")]
CURRENCY = [("circle", 12, 12, 8.5), ("path", "M14.8 8.8C14.3 7.9 13.3 7.5 12 7.5C10.4 7.5 9.3 8.3 9.3 9.6C9.3 12.4 14.8 11.2 14.8 14.2C14.8 15.6 13.6 16.5 12 16.5C10.6 16.5 9.5 16 9 15"), ("path", "M12 6V18")]
DATA_BAR = [("rect", 4.5, 11, 3.5, 9, 0.8), ("rect", 10.25, 4, 3.5, 16, 0.8), ("rect", 16, 8, 3.5, 12, 0.8)]
EFFECTS = [("path", "M5 19L10 5H11L16 19"), ("path", "M6.8 14H14.2"), ("path", "M18.5 3.5V7.5"), ("path", "M16.5 5.5H20.5")]
GRAMMAR = [("path", "M4 6H20"), ("path", "M4 10.5H20"), ("path", "M4 15H11")]
LINE_SPACING = [("path", "M10 6H20"), ("path", "M10 12H20"), ("path", "M10 18H20"), ("path", "M5.5 4V20"),
                ("path", "M3.5 6L5.5 4L7.5 6"), ("path", "M3.5 18L5.5 20L7.5 18")]
BULLET_TREE = [("dot", 5, 6, 1.1), ("path", "M8.5 6H20"), ("dot", 9, 12, 1.1), ("path", "M12.5 12H20"), ("dot", 9, 18, 1.1), ("path", "M12.5 18H20")]
HEADER_FOOTER = [("path", "M6.5 3H17.5A1.5 1.5 0 0 1 19 4.5V19.5A1.5 1.5 0 0 1 17.5 21H6.5A1.5 1.5 0 0 1 5 19.5V4.5A1.5 1.5 0 0 1 6.5 3Z"),
                 ("path", "M8 6.5H16"), ("path", "M8 17.5H16")]
PAGE_NUMBER = DOCUMENT + [("path", "M11 15V11L10 12"), ("path", "M10 15H12")]
TABLE_DOC = DOCUMENT + [("path", "M8 12H16"), ("path", "M8 15.5H16"), ("path", "M12 10V18")]
ARROW_FIT = [("path", "M4 9V4H9"), ("path", "M15 4H20V9"), ("path", "M20 15V20H15"), ("path", "M9 20H4V15"), ("rect", 8, 8, 8, 8, 1)]
MINIMIZE = [("path", "M9 4V9H4"), ("path", "M15 4V9H20"), ("path", "M15 20V15H20"), ("path", "M9 20V15H4")]
MONEY_HAND = [("rect", 6, 3.5, 14, 8, 1.2), ("circle", 13, 7.5, 1.8), ("path", "M3 14.5H7.5L11 16H14.5A1.2 1.2 0 0 1 14.5 18.4H10.5"),
              ("path", "M14 18L19.5 15.5A1.2 1.2 0 0 1 20.6 17.6L14.5 20.5H3")]
PAYMENT = [("rect", 3, 5.5, 18, 13, 2), ("path", "M3 9.5H21"), ("path", "M6.5 14.5H10")]
PERSON_BOARD = [("rect", 3, 3.5, 18, 9, 1.2), ("circle", 12, 15.8, 2), ("path", "M7.5 21C7.9 19.4 9.6 18.5 12 18.5C14.4 18.5 16.1 19.4 16.5 21")]
PEOPLE_AUDIENCE = [("circle", 6, 8, 2), ("circle", 12, 8, 2), ("circle", 18, 8, 2), ("path", "M3 15C3.4 13.3 4.5 12.5 6 12.5C7.5 12.5 8.6 13.3 9 15"),
                   ("path", "M9 15C9.4 13.3 10.5 12.5 12 12.5C13.5 12.5 14.6 13.3 15 15"), ("path", "M15 15C15.4 13.3 16.5 12.5 18 12.5C19.5 12.5 20.6 13.3 21 15"),
                   ("path", "M4 19H20")]
SHARE = [("circle", 18, 5.5, 2.2), ("circle", 6, 12, 2.2), ("circle", 18, 18.5, 2.2), ("path", "M8 11L16 6.6"), ("path", "M8 13L16 17.4")]
FLOW = [("rect", 3.5, 3.5, 6, 6, 1), ("rect", 14.5, 14.5, 6, 6, 1), ("path", "M9.5 6.5H14A3 3 0 0 1 17 9.5V14.5")]

ARROW_SHAPES = {
    "download": [("path", "M12 4V15"), ("path", "M7.5 10.5L12 15L16.5 10.5"), ("path", "M5 19.5H19")],
    "upload": [("path", "M12 20V9"), ("path", "M7.5 13.5L12 9L16.5 13.5"), ("path", "M5 4.5H19")],
    "enter": [("path", "M3.5 12H14.5"), ("path", "M10.5 8L14.5 12L10.5 16"), ("path", "M13 4.5H18.5A1.5 1.5 0 0 1 20 6V18A1.5 1.5 0 0 1 18.5 19.5H13")],
    "exit": [("path", "M9.5 12H20.5"), ("path", "M16.5 8L20.5 12L16.5 16"), ("path", "M11 4.5H5.5A1.5 1.5 0 0 0 4 6V18A1.5 1.5 0 0 0 5.5 19.5H11")],
    "export": [("path", "M10 12H21"), ("path", "M17 8L21 12L17 16"), ("path", "M14 5V4.5A1 1 0 0 0 13 3.5H5A1.5 1.5 0 0 0 3.5 5V19A1.5 1.5 0 0 0 5 20.5H13A1 1 0 0 0 14 19.5V19")],
    "import": [("path", "M3 12H14"), ("path", "M10 8L14 12L10 16"), ("path", "M11 5V4.5A1 1 0 0 1 12 3.5H19A1.5 1.5 0 0 1 20.5 5V19A1.5 1.5 0 0 1 19 20.5H12A1 1 0 0 1 11 19.5V19")],
    "fit": ARROW_FIT,
    "minimize": MINIMIZE,
    "next": [("path", "M5 5L14 12L5 19Z"), ("path", "M18.5 5V19")],
    "previous": [("path", "M19 5L10 12L19 19Z"), ("path", "M5.5 5V19")],
    "redo": [("path", "M19.5 9.5H9.5A5.5 5.5 0 0 0 9.5 20.5H12"), ("path", "M15.5 5.5L19.5 9.5L15.5 13.5")],
    "undo": [("path", "M4.5 9.5H14.5A5.5 5.5 0 0 1 14.5 20.5H12"), ("path", "M8.5 5.5L4.5 9.5L8.5 13.5")],
    "repeat_all": [("path", "M4.5 12.5V10A3.5 3.5 0 0 1 8 6.5H19"), ("path", "M16 3.5L19 6.5L16 9.5"),
                   ("path", "M19.5 11.5V14A3.5 3.5 0 0 1 16 17.5H5"), ("path", "M8 14.5L5 17.5L8 20.5")],
    "reply": [("path", "M9.5 5.5L4 11L9.5 16.5"), ("path", "M4 11H12.5A7 7 0 0 1 19.5 18V19")],
    "reset": [("path", "M5 12A7 7 0 1 0 7.1 7"), ("path", "M7 3.5V7.5H11")],
    "rotate_clockwise": [("path", "M19 12A7 7 0 1 1 16.9 7"), ("path", "M17 3.5V7.5H13")],
    "rotate_counterclockwise": [("path", "M5 12A7 7 0 1 0 7.1 7"), ("path", "M7 3.5V7.5H11")],
    "swap": [("path", "M4 8H19"), ("path", "M15.5 4.5L19 8L15.5 11.5"), ("path", "M20 16H5"), ("path", "M8.5 12.5L5 16L8.5 19.5")],
    "sync": [("path", "M19 11A7 7 0 0 0 6.2 7.2"), ("path", "M5.5 3.5V7.5H9.5"), ("path", "M5 13A7 7 0 0 0 17.8 16.8"), ("path", "M18.5 20.5V16.5H14.5")],
}

MOTIFS = {
    "mail": ENVELOPE, "mail_inbox": ENVELOPE + [("path", "M3 12.5H8L9.5 15H14.5L16 12.5H21")],
    "mail_unread": ENVELOPE, "mail_all_read": ENVELOPE_OPEN, "mark_read_unread": ENVELOPE_OPEN,
    "calendar": CALENDAR, "document": DOCUMENT, "folder": FOLDER, "person": PERSON, "people": PEOPLE,
    "people_team": PEOPLE, "people_list": PEOPLE, "clipboard": CLIPBOARD,
    "clipboard_bullet_list": CLIPBOARD + [("path", "M9 10.5H15"), ("path", "M9 14H15"), ("path", "M9 17.5H13")],
    "image": IMAGE, "box": BOX, "archive": ARCHIVE, "window": WINDOW,
    "window_header_horizontal": WINDOW, "panel_left": PANEL_LEFT, "panel_right": PANEL_RIGHT,
    "shield": SHIELD, "lock_closed": LOCK, "lock_open": LOCK_OPEN, "link": LINK, "tag": TAG,
    "star": STAR, "heart": HEART, "flag": FLAG, "note": NOTE, "search": SEARCH, "settings": GEAR, "alert": BELL,
    "mic": MIC, "speaker_2": SPEAKER, "print": PRINTER, "send": SEND, "eye": EYE, "code": CODE, "database": DATABASE,
    "book_database": DATABASE, "bug": BUG, "key": KEY, "home": HOME, "lightbulb": LIGHTBULB,
    "checkmark_circle": CHECK_CIRCLE, "clock": CLOCK, "globe": GLOBE, "earth": EARTH, "delete": TRASH,
    "dismiss": DISMISS, "dismiss_circle": CIRCLE, "add_circle": CIRCLE, "add_square": SELECT_ALL, "grid": GRID,
    "flash": FLASH, "pulse": PULSE, "dark_theme": MOON, "content_view": CONTENT,
    "text": TEXT_LINES, "text_bold": TEXT_B, "text_add": TEXT_A, "text_effects": EFFECTS,
    "text_grammar_checkmark": GRAMMAR, "text_line_spacing": LINE_SPACING, "text_bullet_list_tree": BULLET_TREE,
    "translate": TRANSLATE, "symbols": SYMBOLS, "line_horizontal_1": LINE, "select_all_on": SELECT_ALL,
    "rename": RENAME, "rules": RULES, "categories": CATEGORIES, "status": STATUS, "presence_offline": PRESENCE,
    "question_circle": QUESTION, "question": QUESTION, "info": INFO, "warning": WARNING, "attach": ATTACH,
    "book_contacts": BOOK, "broom": BROOM, "move": MOVE, "pen": PEN, "edit": EDIT, "money": MONEY,
    "money_hand": MONEY_HAND, "wallet": WALLET, "briefcase": BRIEFCASE, "cart": CART, "cloud": CLOUD,
    "timer": TIMER, "map": MAP, "location": LOCATION, "play": PLAY, "pause": PAUSE, "stop": STOP, "video": VIDEO,
    "receipt": RECEIPT, "receipt_money": RECEIPT, "weather_sunny": SUN, "wrench": WRENCH, "vehicle_truck": TRUCK,
    "drink_coffee": COFFEE, "building": BUILDING, "building_bank": BUILDING, "building_factory": BUILDING,
    "certificate": CERTIFICATE, "chart": CHART, "data_bar_vertical": DATA_BAR, "calculator": CALCULATOR,
    "cursor": CURSOR, "eraser": ERASER, "crop": CROP, "barcode_scanner": BARCODE, "board": BOARD, "branch": BRANCH,
    "form": FORM, "hand_left": HAND, "highlight": HIGHLIGHT, "history": HISTORY, "inking_tool": INKING,
    "news": NEWS, "page_fit": PAGE_FIT, "full_screen_maximize": FULLSCREEN, "ribbon": RIBBON, "ruler": RULER,
    "script": SCRIPT, "slide_play": SLIDE, "split_horizontal": SPLIT, "stamp": STAMP, "tablet": TABLET,
    "task_list": TASK_LIST, "textbox": TEXTBOX, "ticket_diagonal": TICKET, "toolbox": TOOLBOX, "scan_text": SCAN,
    "reading_mode_mobile": READING, "accessibility": ACCESSIBILITY, "apps": APPS, "apps_list": APPS_LIST,
    "color": COLOR, "copy": COPY, "currency_dollar_euro": CURRENCY, "document_header_footer": HEADER_FOOTER,
    "document_page_number": PAGE_NUMBER, "document_table": TABLE_DOC, "bookmark": [("path", "M6.5 3.5H17.5V20.5L12 16.5L6.5 20.5Z")],
    "payment": PAYMENT, "person_board": PERSON_BOARD, "people_audience": PEOPLE_AUDIENCE, "share": SHARE,
    "flow": FLOW, "follow_up": FLAG, "save_attachment": ATTACH,
   
   
    "add_square_multiple": SELECT_ALL, "drawer": [("path", "M3.5 11L6 4.5H18L20.5 11V18A1.5 1.5 0 0 1 19 19.5H5A1.5 1.5 0 0 1 3.5 18Z"),
                                                    ("path", "M3.5 11H8.5L10 13.5H14L15.5 11H20.5")],
    "color_swatch": [("rect", 4, 4, 16, 16, 2.5)],
}
for key, shapes in ARROW_SHAPES.items():
    MOTIFS["arrow_" + key] = shapes

# Names that read "subject" with a drawing but stand for a whole command.
COMMAND_MOTIFS = {
    "AddIns": ("apps", ["add"]), "AddressBook": ("book_contacts", []), "Archive": ("archive", []),
    "Categories": ("categories", []), "Delete": ("delete", []), "EmailFilter": ("mail", ["filter"]),
    "FollowUp": ("follow_up", []), "Forward": ("mail", ["forward"]), "Ignore": ("mail", ["prohibited"]),
    "JunkMail": ("mail", ["prohibited"]), "MAIL_ADD": ("mail", ["add"]), "MarkReadUnread": ("mark_read_unread", ["dot"]),
    "Meeting": ("calendar", ["people"]), "MoreRespond": ("mail", ["more"]), "Move": ("move", ["arrow_right"]),
    "Reply": ("mail", ["reply"]), "ReplyAll": ("mail", ["reply_all"]), "Rules": ("rules", []),
    "add_square_multiple": ("add_square_multiple", ["multiple", "add_centre"]), "calendar_people": ("calendar", ["people"]),
    "drawer_add": ("drawer", ["add"]), "color_swatch": ("color_swatch", ["swatch"]),
}

# Signal colours used in place of the accent by a few commands (fixed, never recoloured).
SIGNAL = {"Delete": "#D64545", "FollowUp": "#D64545", "Ignore": "#D64545", "JunkMail": "#D68B00",
          "delete_thin": "#D64545", "follow_up_thin": "#D64545"}

# --- badges: accent shapes in the lower right corner (centre 17.5, 16.5)
BADGES = {
    "add": [("path", "M17.5 13V20"), ("path", "M14 16.5H21")],
    "add_centre": [("path", "M12 8.5V15.5"), ("path", "M8.5 12H15.5")],
    "edit": [("path", "M20.5 12.5L15 18L13.5 19.8L14 17.8L19.3 11.3Z")],
    "clock": [("circle", 17.5, 16.5, 3.6), ("path", "M17.5 14.6V16.6L18.8 17.5")],
    "search": [("circle", 16.8, 15.8, 2.5), ("path", "M18.6 17.6L20.8 19.8")],
    "settings": [("circle", 17.5, 16.5, 1.3), ("circle", 17.5, 16.5, 3.3)],
    "checkmark": [("path", "M14.3 16.6L16.6 18.9L20.9 14.1")],
    "check_centre": [("path", "M8 12.3L10.8 15L16.2 9.3")],
    "dismiss": [("path", "M15 14L20 19"), ("path", "M20 14L15 19")],
    "dismiss_centre": [("path", "M9 9L15 15"), ("path", "M15 9L9 15")],
    "delete": [("path", "M15 14L20 19"), ("path", "M20 14L15 19")],
    "prohibited": [("circle", 17.5, 16.5, 3.5), ("path", "M15 19L20 14")],
    "arrow_clockwise": [("path", "M20.8 16.5A3.3 3.3 0 1 1 19.6 13.9"), ("path", "M20.2 12.2V14.6H17.8")],
    "sync": [("path", "M20.8 16.5A3.3 3.3 0 1 1 19.6 13.9"), ("path", "M20.2 12.2V14.6H17.8")],
    "repeat": [("path", "M14.2 17V15.6A1.6 1.6 0 0 1 15.8 14H20.5"), ("path", "M19 12.5L20.5 14L19 15.5"),
               ("path", "M20.8 16V17.4A1.6 1.6 0 0 1 19.2 19H14.5"), ("path", "M16 17.5L14.5 19L16 20.5")],
    "arrow_right": [("path", "M13.5 16.5H21"), ("path", "M18 13.5L21 16.5L18 19.5")],
    "forward": [("path", "M13.5 16.5H21"), ("path", "M18 13.5L21 16.5L18 19.5")],
    "reply": [("path", "M16.5 13.5L13.5 16.5L16.5 19.5"), ("path", "M13.5 16.5H18.5A2.5 2.5 0 0 1 21 19V20")],
    "reply_all": [("path", "M17.8 13.5L14.8 16.5L17.8 19.5"), ("path", "M15 13.5L12 16.5L15 19.5"),
                  ("path", "M14.8 16.5H19A2.2 2.2 0 0 1 21.2 18.7V20")],
    "arrow_down": [("path", "M17.5 12.5V20"), ("path", "M14.8 17.3L17.5 20L20.2 17.3")],
    "arrow_up": [("path", "M17.5 20.5V13"), ("path", "M14.8 15.7L17.5 13L20.2 15.7")],
    "people": [("circle", 17.5, 14, 1.7), ("path", "M14.3 20C14.5 18.3 15.8 17.3 17.5 17.3C19.2 17.3 20.5 18.3 20.7 20")],
    "person": [("circle", 17.5, 14, 1.7), ("path", "M14.3 20C14.5 18.3 15.8 17.3 17.5 17.3C19.2 17.3 20.5 18.3 20.7 20")],
    "star": [("path", "M17.5 12.6L18.6 15L21.2 15.3L19.3 17.1L19.8 19.7L17.5 18.4L15.2 19.7L15.7 17.1L13.8 15.3L16.4 15Z")],
    "attach": [("path", "M20 14.5L16.8 17.7A1.4 1.4 0 0 1 14.8 15.7L18 12.5")],
    "lock": [("rect", 14.5, 15.5, 6, 4.5, 1), ("path", "M15.8 15.5V14.2A1.7 1.7 0 0 1 19.2 14.2V15.5")],
    "dot": [("dotaccent", 18.5, 6.5, 2.4)],
    "unread": [("dotaccent", 19, 6, 2.4)],
    "more": [("dotaccent", 14.5, 16.5, 0.9), ("dotaccent", 17.5, 16.5, 0.9), ("dotaccent", 20.5, 16.5, 0.9)],
    "filter": [("path", "M14 13.5H21L18.5 16.5V19.8L16.5 20.8V16.5Z")],
    "info": [("path", "M17.5 15.5V19.5"), ("path", "M17.5 13.2V13.3")],
    "warning": [("path", "M17.5 12.8L21 19.5H14Z")],
    "heart": [("path", "M17.5 20C15.6 18.6 14 17.3 14 15.7A1.7 1.7 0 0 1 17.5 14.8A1.7 1.7 0 0 1 21 15.7C21 17.3 19.4 18.6 17.5 20Z")],
    "shield": [("path", "M17.5 12.5L20.5 13.7V16C20.5 17.9 19.3 19.3 17.5 20.2C15.7 19.3 14.5 17.9 14.5 16V13.7Z")],
    "multiple": [("path", "M2.8 16V4.8A2 2 0 0 1 4.8 2.8H16")],
    "list": [("path", "M14 14H21"), ("path", "M14 17H21"), ("path", "M14 20H19")],
    "number_123": [("path", "M9.5 11.5L10.5 10.8V15.5"), ("path", "M12.5 11.3A1.1 1.1 0 0 1 14.6 11.7C14.6 12.6 12.5 14.2 12.5 15.5H14.8")],
    "paste": [("rect", 9, 10, 6.5, 8, 1)],
    "task": [("path", "M9 12.5L11 14.5L15 10.5")],
    "signature": [("path", "M13.5 19.5C14.5 17 15.5 14 16.5 14C17.5 14 16 18.5 17 18.5C18 18.5 18.5 16.5 19.5 16.5C20.2 16.5 20 18.5 21 18.5")],
    "swatch": [("fillaccent", 7, 7, 10, 10, 1.5)],
    "save": [("path", "M14 13H19.5L21 14.5V20H14Z"), ("path", "M15.5 13V15H19V13")],
    "bullet_list": [("path", "M14 14H21"), ("path", "M14 17H21"), ("path", "M14 20H19")],
    "sparkle": [("path", "M17.5 12.5C17.9 14.9 18.6 15.6 21 16C18.6 16.4 17.9 17.1 17.5 19.5C17.1 17.1 16.4 16.4 14 16C16.4 15.6 17.1 14.9 17.5 12.5Z")],
    "text": [("path", "M14 14H21"), ("path", "M14 17H21"), ("path", "M14 20H18")],
    "mail": [("rect", 13.5, 13, 8, 6, 1), ("path", "M13.8 13.5L17.5 16.2L21.2 13.5")],
    "pdf": [("rect", 13, 13, 8.5, 6.5, 1), ("path", "M15 18V15H16.3A1 1 0 0 1 16.3 17H15")],
    "page": [("path", "M14 18.5H21")],
    "header": [("path", "M8 7H16")],
    "horizontal": [("path", "M3 12H21")],
    "arrow_up_box": [("path", "M12 16V9.5"), ("path", "M9.5 12L12 9.5L14.5 12")],
    "coin": [("circle", 17.5, 16.5, 3.5), ("path", "M17.5 14.8V18.2")],
    "tree": [],
}

# Words after the motif -> badge key (checked from the end of the name, the first word found wins).
WORD_BADGES = {
    "add": "add", "edit": "edit", "clock": "clock", "search": "search", "settings": "settings",
    "checkmark": "checkmark", "dismiss": "dismiss", "delete": "delete", "clockwise": "arrow_clockwise",
    "sync": "sync", "repeat": "repeat", "forward": "forward", "attach": "attach", "people": "people",
    "person": "person", "star": "star", "lock": "lock", "unread": "unread", "more": "more", "filter": "filter",
    "info": "info", "warning": "warning", "heart": "heart", "shield": "shield", "multiple": "multiple",
    "list": "list", "123": "number_123", "paste": "paste", "task": "task", "signature": "signature",
    "save": "save", "sparkle": "sparkle", "text": "text", "mail": "mail", "pdf": "pdf", "bullet": "bullet_list",
    "down": "arrow_down", "up": "arrow_up", "right": "arrow_right", "month": "list", "day": "dot_day",
    "today": "dot_today", "week": "list", "work": "list", "money": "coin", "inbox": "tree", "read": "checkmark",
}
# Accent drawings for a motif's own parts (e.g. the day marker of a calendar), by word.
MOTIF_WORD_ACCENTS = {
    ("calendar", "day"): [("rect", 7, 12, 4, 4, 0.8)],
    ("calendar", "today"): [("circle", 12, 14.2, 2.6)],
    ("calendar", "month"): [("path", "M7 12.5H17"), ("path", "M7 16H17")],
    ("calendar", "work_week"): [("path", "M7.5 12V17"), ("path", "M10.5 12V17"), ("path", "M13.5 12V17"), ("path", "M16.5 12V17")],
    ("document", "text"): [("path", "M8 12H16"), ("path", "M8 15.5H16")],
    ("document", "bullet_list"): [("path", "M10 12H16"), ("path", "M10 15.5H16"), ("path", "M8 12H8.1"), ("path", "M8 15.5H8.1")],
    ("document", "signature"): [("path", "M7.5 16.5C8.5 14.5 9.5 12 10.5 12C11.5 12 10 16 11 16C12 16 12.5 14 13.5 14C14.2 14 14 16 15.5 16")],
    ("clipboard", "task"): [("path", "M9 12.5L11 14.5L15 10.5")],
    ("clipboard", "paste"): [("path", "M9 11H15"), ("path", "M9 14.5H15"), ("path", "M9 18H12")],
    ("clipboard", "number_123"): [("path", "M8.5 11.5L9.5 10.8V16"), ("path", "M11.5 11.3A1.1 1.1 0 0 1 13.6 11.7C13.6 12.6 11.5 14.4 11.5 16H13.8")],
    ("checkmark_circle", ""): [("path", "M8 12.3L10.8 15L16.2 9.3")],
    ("dismiss_circle", ""): [("path", "M9 9L15 15"), ("path", "M15 9L9 15")],
    ("add_circle", ""): [("path", "M12 8.5V15.5"), ("path", "M8.5 12H15.5")],
    ("add_square", ""): [("path", "M12 8.5V15.5"), ("path", "M8.5 12H15.5")],
    ("mail_unread", ""): [("dotaccent", 19, 6, 2.4)],
    ("mail_inbox", ""): [],
    ("mark_read_unread", ""): [("dotaccent", 19, 5.5, 2.2)],
    ("mail_all_read", ""): [("path", "M8.8 11.8L11 14L15.2 9.6")],
    ("window_header_horizontal", ""): [("path", "M6 6.5H12")],
    ("select_all_on", ""): [("path", "M8 12.3L10.8 15L16.2 9.3")],
    ("presence_offline", ""): [("path", "M9.2 9.2L14.8 14.8"), ("path", "M14.8 9.2L9.2 14.8")],
    ("status", ""): [],
    ("people_list", ""): [("path", "M15 17.5H21"), ("path", "M15 20.5H21")],
    ("people_team", ""): [("circle", 12, 5.5, 1.8)],
    ("move", ""): [("path", "M11 12H21"), ("path", "M17.5 8.5L21 12L17.5 15.5")],
    ("rules", ""): RULES_CHECKS,
    ("line_horizontal_1", ""): [],
    ("lightbulb", ""): [("path", "M12 17V12.5"), ("path", "M10 11L12 12.5L14 11")],
    ("flash", ""): [],
    ("heart", ""): [],
    ("grid", ""): [],
    ("symbols", ""): [],
    ("text_bold", ""): [],
    ("text_add", ""): [("path", "M17.5 13V20"), ("path", "M14 16.5H21")],
    ("text_grammar_checkmark", ""): [("path", "M13.5 17.5L16 20L21 14.5")],
    ("text_line_spacing", ""): [("path", "M3.5 6L5.5 4L7.5 6"), ("path", "M3.5 18L5.5 20L7.5 18")],
    ("translate", ""): [("path", "M12 20L16 10.5L20 20"), ("path", "M13.3 17H18.7")],
    ("question_circle", ""): [],
    ("dark_theme", ""): [("path", "M16 4V6.5"), ("path", "M14.75 5.25H17.25")],
    ("pulse", ""): [],
    ("speaker_2", ""): [("path", "M15 9A4 4 0 0 1 15 15"), ("path", "M17.5 6.5A7.5 7.5 0 0 1 17.5 17.5")],
    ("mic", ""): [("path", "M12 6V10")],
    ("star", ""): [],
    ("search", ""): [("path", "M15 15L20 20")],
    ("settings", ""): [("circle", 12, 12, 3)],
    ("content_view", ""): [("path", "M7 9H17")],
    ("code", ""): [("path", "M13.5 5L10.5 19")],
    ("flag", ""): [("path", "M5.5 4.5H18.5L16 8.8L18.5 13H5.5")],
    ("follow_up", ""): [("path", "M5.5 4.5H18.5L16 8.8L18.5 13H5.5")],
    ("tag", ""): [("circle", 8, 8, 1.4)],
    ("categories", ""): [("path", "M12.5 4.5L19.5 11.5L13.5 17.5")],
    ("attach", ""): [],
    ("bug", ""): [("path", "M12 11V19.5")],
    ("book_contacts", ""): [("circle", 12, 9, 2)],
    ("alert", ""): [("path", "M10 20.5H14")],
    ("archive", ""): [("path", "M10 12H14")],
    ("lock_closed", ""): [("dotaccent", 12, 15.2, 1.1)],
    ("panel_left", ""): [("path", "M5.5 8H7"), ("path", "M5.5 10.5H7")],
    ("panel_right", ""): [("path", "M17 8H18.5"), ("path", "M17 10.5H18.5")],
    ("arrow_repeat_all", ""): [("path", "M16 3.5L19 6.5L16 9.5"), ("path", "M8 14.5L5 17.5L8 20.5")],
    ("arrow_reply", ""): [("path", "M9.5 5.5L4 11L9.5 16.5")],
    ("arrow_reset", ""): [("path", "M7 3.5V7.5H11")],
    ("delete", ""): [("path", "M10 10V17"), ("path", "M14 10V17")],
    ("dismiss", ""): [],
    ("rename", ""): [("path", "M6 12H10")],
    ("color", ""): [("dotaccent", 8, 10, 1), ("dotaccent", 11, 7, 1), ("dotaccent", 15.5, 7.8, 1)],
}

NUM = re.compile(r"-?\d*\.?\d+")


def fmt(value):
    text = ("%.2f" % value).rstrip("0").rstrip(".")
    if text.startswith("0."):
        text = text[1:]
    elif text.startswith("-0."):
        text = "-" + text[2:]
    return text if text not in ("", "-") else "0"


def transform_path(d, scale, dx, dy):
    """Scales absolute path data about the origin and moves it (M L H V C Q A Z only)."""
    out = []
    for command, args in re.findall(r"([MLHVCQAZ])([^MLHVCQAZ]*)", d):
        values = [float(v) for v in NUM.findall(args)]
        if command == "H":
            values = [v * scale + dx for v in values]
        elif command == "V":
            values = [v * scale + dy for v in values]
        elif command == "A":
            mapped = []
            for i in range(0, len(values), 7):
                rx, ry, rot, large, sweep, x, y = values[i:i + 7]
                mapped += [rx * scale, ry * scale, rot, large, sweep, x * scale + dx, y * scale + dy]
            values = mapped
        elif command != "Z":
            values = [v * scale + (dx if i % 2 == 0 else dy) for i, v in enumerate(values)]
        if command == "A":
            parts = []
            for i in range(0, len(values), 7):
                parts += [fmt(values[i]), fmt(values[i + 1]), fmt(values[i + 2]), "%d" % values[i + 3], "%d" % values[i + 4],
                          fmt(values[i + 5]), fmt(values[i + 6])]
            out.append(command + " ".join(parts))
        else:
            out.append(command + " ".join(fmt(v) for v in values))
    return "".join(out)


def shape_text(shape, paint, scale=1.0, dx=0.0, dy=0.0):
    kind = shape[0]
    if kind == "path":
        return '<path d="%s"%s/>' % (transform_path(shape[1], scale, dx, dy), paint)
    if kind == "circle":
        _, cx, cy, r = shape
        return '<circle cx="%s" cy="%s" r="%s"%s/>' % (fmt(cx * scale + dx), fmt(cy * scale + dy), fmt(r * scale), paint)
    if kind == "rect":
        _, x, y, w, h, rx = shape
        return '<rect x="%s" y="%s" width="%s" height="%s" rx="%s"%s/>' % (
            fmt(x * scale + dx), fmt(y * scale + dy), fmt(w * scale), fmt(h * scale), fmt(rx * scale), paint)
    raise ValueError(kind)


def motif_for(name):
    """Longest leading run of words of `name` that has a motif, and the remaining words."""
    words = name.split("_")
    for count in range(len(words), 0, -1):
        key = "_".join(words[:count])
        if key in MOTIFS:
            return key, words[count:]
    return None, words


def badge_for(motif, rest):
    """Accent shapes for the remaining words, and whether they sit in the corner (base shrinks)."""
    joined = "_".join(rest)
    if (motif, joined) in MOTIF_WORD_ACCENTS:
        return MOTIF_WORD_ACCENTS[(motif, joined)], False
    if not rest and (motif, "") in MOTIF_WORD_ACCENTS:
        return MOTIF_WORD_ACCENTS[(motif, "")], False
    if joined in ("arrow_repeat_all", "repeat_all"):
        return BADGES["repeat"], True
    if joined.startswith("arrow_"):
        tail = joined[len("arrow_"):]
        for key in ("clockwise", "forward", "right", "down", "up", "sync"):
            if key in tail.split("_"):
                return BADGES[WORD_BADGES[key]], True
    for word in reversed(rest):
        key = WORD_BADGES.get(word)
        if key in BADGES:
            return BADGES[key], bool(BADGES[key]) and key not in ("multiple", "dot", "unread", "task")
    return [], False


def base_paint(width=BASE_WIDTH):
    return ' stroke="%s" stroke-width="%s"' % (BASE, width)


def accent_paint(colour=ACCENT, width=ACCENT_WIDTH):
    return ' stroke="%s" stroke-width="%s"' % (colour, width)


def render_shapes(shapes, paint, colour, scale=1.0, dx=0.0, dy=0.0):
    parts = []
    for shape in shapes:
        if shape[0] == "dot":
            _, cx, cy, r = shape
            parts.append('<circle cx="%s" cy="%s" r="%s" fill="%s"/>' % (fmt(cx * scale + dx), fmt(cy * scale + dy), fmt(r * scale), BASE))
        elif shape[0] == "dotaccent":
            _, cx, cy, r = shape
            parts.append('<circle cx="%s" cy="%s" r="%s" fill="%s"/>' % (fmt(cx), fmt(cy), fmt(r), colour))
        elif shape[0] == "fillaccent":
            _, x, y, w, h, rx = shape
            parts.append('<rect x="%s" y="%s" width="%s" height="%s" rx="%s" fill="%s"/>' % (fmt(x), fmt(y), fmt(w), fmt(h), fmt(rx), colour))
        else:
            parts.append(shape_text(shape, paint, scale, dx, dy))
    return "".join(parts)


class Drawing:
    """One two-tone drawing: the SVG children and whether it came from a motif of its own."""

    def __init__(self, body, drawn):
        self.body = body
        self.drawn = drawn


GENERIC = [("rect", 4, 4, 16, 16, 3)]


def compose(name, motif_name=None, extra_words=None):
    """The two-tone body for a name: base motif, accent badge, or the generic frame."""
    signal = SIGNAL.get(name)
    if motif_name is None:
        base = name[:-5] if name.endswith("_thin") else name
        motif_name, rest = motif_for(base)
    else:
        rest = extra_words or []
    drawn = motif_name is not None
    shapes = MOTIFS.get(motif_name, GENERIC)
    if extra_words == []:
        badge, corner = badge_for(motif_name, [])
    elif extra_words is not None:
        badge = []
        for word in extra_words:
            badge += BADGES.get(word, [])
        corner = bool(badge) and extra_words not in (["multiple", "add_centre"], ["swatch"], ["dot"])
        if extra_words == ["multiple", "add_centre"]:
            badge = BADGES["multiple"] + BADGES["add_centre"]
    else:
        badge, corner = badge_for(motif_name, rest)
    if signal:
        colour = signal
    else:
        colour = ACCENT
    scale, offset = (0.78, 0.66) if corner else (1.0, 0.0)
    if "multiple" in rest or (extra_words and "multiple" in extra_words) or motif_name == "add_square_multiple":
        # Several of a kind: the subject smaller towards the lower right and, in the accent, the
        # outline of the one behind it; a corner badge stays where it is.
        scale, offset = 0.8, 4.2
        badge = [("path", "M2.8 16.5V5A2.2 2.2 0 0 1 5 2.8H16.5")] + [shape for shape in badge if shape not in BADGES["multiple"]]
        if motif_name == "add_square_multiple":
            badge += [("path", "M13.8 10.8V17.2"), ("path", "M10.6 14H17")]
    body = render_shapes(shapes, base_paint(), colour, scale, offset, offset)
    accent = render_shapes(badge, accent_paint(colour), colour) if badge else ""
    if not badge and signal:
        accent = ""
    return Drawing(body + accent, drawn)


LARGE_FIT = "translate(12 14) scale(1.1) translate(-12 -12)"
LARGE_FIT_SPECIAL = {"folder_search_thin": "translate(12 13.5) scale(1.1) translate(-12 -12)",
                     "save_attachment_thin": "translate(12 13) scale(1.1) translate(-12 -12)"}
ENVELOPE_OFFSET = {"forward_thin": "forward", "reply_thin": "reply", "reply_all_thin": "reply-all"}


def root(body, width=24, height=24):
    return ('<svg width="%d" height="%d" viewBox="0 0 %d %d" xmlns="http://www.w3.org/2000/svg">%s</svg>\n'
            % (width, height, width, height, body))


def large_action(name):
    """A glyph of the large-action family: the drawing enlarged by a tenth and moved down."""
    transform = LARGE_FIT_SPECIAL.get(name, LARGE_FIT)
    if name in ENVELOPE_OFFSET:
        arrows = {"forward_thin": BADGES["forward"], "reply_thin": BADGES["reply"], "reply_all_thin": BADGES["reply_all"]}[name]
        envelope = ('<g data-velmora-envelope-offset="%s" transform="translate(0 2.1)">%s</g>'
                    % (ENVELOPE_OFFSET[name], render_shapes([("path", "M3.5 6.5H15.5A1.5 1.5 0 0 1 17 8V11"),
                                                             ("path", "M11 16.5H5A1.5 1.5 0 0 1 3.5 15V6.5"),
                                                             ("path", "M4 7L10.2 11.4L16.5 7")], base_paint(), ACCENT)))
        arrow = render_shapes([(s[0], s[1]) if s[0] == "path" else s for s in arrows], accent_paint(), ACCENT)
        drawing = Drawing(envelope + arrow, True)
    else:
        drawing = compose(name)
    if name == "ticket_diagonal_thin":
        # The ticket stands on its corner: its outline turned about the centre.
        drawing.body = drawing.body.replace("<path d=", '<path transform="rotate(-45 12 12)" d=', 1)
    body = ('<g data-velmora-glyph-fit="large-action" transform="%s" fill="none" stroke-linecap="round" '
            'stroke-linejoin="round">%s</g>' % (transform, drawing.body))
    return root(body), drawing.drawn


def single_stroke(name):
    """send_thin and text_bold_thin: one stroked path in the base colour."""
    if name == "send_thin":
        d, width = "M4 4.5L20.5 12L4 19.5L6.8 12ZM6.8 12H12.5", "0.82"
    else:
        d, width = "M7 4.5H12.5A3.6 3.6 0 0 1 12.5 11.7H7ZM7 11.7H13.5A3.9 3.9 0 0 1 13.5 19.5H7Z", "1.32"
    return root('<path d="%s" fill="none" stroke="%s" stroke-width="%s" stroke-linecap="round" stroke-linejoin="round"/>'
                % (d, BASE, width)), True


def command_drawing(name):
    """The two-tone command glyphs outside the large-action family."""
    motif_name, words = COMMAND_MOTIFS[name]
    drawing = compose(name, motif_name, words)
    extra = ""
    if name == "color_swatch":
        extra = ' stroke-opacity="0.45"'
        drawing = Drawing(render_shapes(MOTIFS["color_swatch"], base_paint("0.72") + extra, ACCENT)
                          + render_shapes(BADGES["swatch"], "", ACCENT), True)
    body = ('<g fill="none" stroke-linecap="round" stroke-linejoin="round">%s</g>'
            % drawing.body.replace('stroke-width="%s"' % BASE_WIDTH, 'stroke-width="0.72"').replace(
                'stroke-width="%s"' % ACCENT_WIDTH, 'stroke-width="1.04"'))
    return root(body), drawing.drawn


def two_tone(name):
    """(colour SVG text, drawn from a motif of its own) for a two-tone name."""
    if name in ("send_thin", "text_bold_thin"):
        return single_stroke(name)
    if name.endswith("_thin"):
        return large_action(name)
    return command_drawing(name)


# --- the quick-access glyphs: heavier strokes, spread over several lines

def quick_access(name, white):
    if name in ("ARROW_HOOK_UP_LEFT", "ARROW_HOOK_UP_RIGHT"):
        left = name.endswith("LEFT")
        hook = "M9 5L4.5 9.5L9 14" if left else "M15 5L19.5 9.5L15 14"
        tail = "M4.5 9.5H14.5A5 5 0 0 1 14.5 19.5H12" if left else "M19.5 9.5H9.5A5 5 0 0 0 9.5 19.5H12"
        if white:
            lines = ['<path d="%s%s" fill="none" stroke="#FFFFFF" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"/>'
                     % (hook, tail)]
        else:
            lines = ['<g fill="none" stroke-linecap="round" stroke-linejoin="round">',
                     '  <path d="%s" stroke="#2F3B46" stroke-width="1.7"/>' % tail,
                     '  <path d="%s" stroke="currentColor" stroke-width="1.9"/>' % hook,
                     '</g>']
    else:
        body = "M5 4.5H15.5L19.5 8.5V18A1.5 1.5 0 0 1 18 19.5H6A1.5 1.5 0 0 1 4.5 18V6A1.5 1.5 0 0 1 6 4.5Z"
        if white:
            lines = ['<g fill="none" stroke="#FFFFFF" stroke-width="1.35" stroke-linecap="round" stroke-linejoin="round">',
                     '  <path d="%s"/>' % body,
                     '  <path d="M8 4.5V8.5H15V4.5"/>',
                     '  <rect x="7.5" y="12.5" width="9" height="7" rx="1"/>',
                     '</g>']
        else:
            lines = ['<g fill="none" stroke-linecap="round" stroke-linejoin="round">',
                     '  <path d="%s" stroke="#2F3B46" stroke-width="1.4"/>' % body,
                     '  <path d="M8 4.5V8.5H15V4.5" stroke="#2F3B46" stroke-width="1.35"/>',
                     '  <rect x="7.5" y="12.5" width="9" height="7" rx="1" stroke="currentColor" stroke-width="1.7"/>',
                     '</g>']
    inner = "\n".join("  " + line for line in lines)
    return '<svg width="24" height="24" viewBox="0 0 24 24" xmlns="http://www.w3.org/2000/svg">\n%s\n</svg>\n' % inner
