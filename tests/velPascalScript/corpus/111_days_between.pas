program t; uses SysUtils, StrUtils, Math, DateUtils;
begin
  WriteLn(IntToStr(DaysBetween(EncodeDate(2026, 1, 1), EncodeDate(2026, 12, 31))));
  WriteLn(IntToStr(Trunc(IncMonth(EncodeDate(2026, 1, 31), 1) - EncodeDate(2026, 1, 31))));
end.
