program t; uses SysUtils, StrUtils, Math, DateUtils;
VAR x: Int64;
BEGIN
  x := 2;
  IF x = 2 THEN WriteLn('zwei') ELSE WriteLn('?');
  For x := 1 To 2 Do WriteLn(IntToStr(x));
END.
