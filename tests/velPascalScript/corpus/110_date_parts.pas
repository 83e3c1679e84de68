program t; uses SysUtils, StrUtils, Math, DateUtils;
var d: TDateTime; y, m, day: Word;
begin
  d := EncodeDate(2026, 12, 17);
  DecodeDate(d, y, m, day);
  WriteLn(IntToStr(y) + '-' + IntToStr(m) + '-' + IntToStr(day));
  WriteLn(IntToStr(DayOfTheWeek(d)));
end.
