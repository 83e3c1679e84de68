program t; uses SysUtils, StrUtils, Math, DateUtils;
begin
  WriteLn(IntToStr(1 + 2 * 3));
  WriteLn(IntToStr((1 + 2) * 3));
  WriteLn(IntToStr(10 - 4 - 3));
  WriteLn(IntToStr(2 * 3 mod 4));
  WriteLn(IntToStr(- 2 * 3));
  WriteLn(IntToStr(1 shl 10));
  WriteLn(IntToStr(1024 shr 3));
end.
