program t; uses SysUtils, StrUtils, Math, DateUtils;
begin
  WriteLn(IntToStr(7 div -2));
  WriteLn(IntToStr(7 mod -2));
  WriteLn(IntToStr(-7 div -2));
  WriteLn(IntToStr(-7 mod -2));
end.
