program t; uses SysUtils, StrUtils, Math, DateUtils;
begin
  WriteLn(FloatToStr(StrToFloat('2,25') * 2));
  WriteLn(FormatDateTime('dddd, d. mmmm yyyy', EncodeDate(2026, 3, 9)));
end.
