program t; uses SysUtils, StrUtils, Math, DateUtils;
{$codepage utf8}
type
  TInner = record V: Int64; end;
  TOuter = record Name: String; Inner: TInner; end;

var o: TOuter;
begin
  o.Name := 'außen';
  o.Inner.V := 42;
  WriteLn(o.Name + ' ' + IntToStr(o.Inner.V));
end.
