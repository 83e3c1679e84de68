program t; uses SysUtils, StrUtils, Math, DateUtils;
begin
  WriteLn(IntToStr((((((((((1 + 1)))))))))));
  WriteLn(IntToStr(-(-(-(3)))));
end.
