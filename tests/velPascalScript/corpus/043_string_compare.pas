program t; uses SysUtils, StrUtils, Math, DateUtils;
begin
  WriteLn(BoolToStr('abc' < 'abd', True));
  WriteLn(BoolToStr('B' < 'a', True));
  WriteLn(BoolToStr('abc' = 'abc', True));
  WriteLn(BoolToStr('ab' < 'abc', True));
end.
