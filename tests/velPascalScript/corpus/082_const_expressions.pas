program t; uses SysUtils, StrUtils, Math, DateUtils;
const
  A = 6;
  B = A * 7;
  C = B - A;
begin
  WriteLn(IntToStr(B));
  WriteLn(IntToStr(C));
end.
