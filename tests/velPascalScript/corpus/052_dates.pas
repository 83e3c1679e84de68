program t; uses SysUtils, StrUtils, Math, DateUtils;
var d: TDateTime;
begin
  d := EncodeDate(2024, 2, 29);
  WriteLn(IntToStr(YearOf(d)));
  WriteLn(IntToStr(MonthOf(d)));
  WriteLn(IntToStr(DayOf(d)));
  WriteLn(IntToStr(Trunc(EncodeDate(2025, 1, 1) - d)));
end.
