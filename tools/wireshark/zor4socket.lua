-- SPDX-License-Identifier: MIT
-- SPDX-FileCopyrightText: the ZOR4Socket developers
-- Wireshark dissector for the ZOR4Socket link between the host and PLK.
--
-- Each packet on the TCP stream is
--   "PACKET_START" | N as 8 ASCII digits | the line as QDataStream writes a QString | "PACKET_END"
-- where N counts the serialised line and the end marker. The line holds four fields
-- joined by ":^_^:": category, id-origin flag, id and payload.
--
-- The scan follows the library's decoder byte for byte, so that what this dissector
-- shows as a delivered line is what the library delivers: bytes in front of a start
-- marker are discarded, and a bad header or a bad trailer costs only its 12 marker
-- bytes before the scan resumes at the next "PACKET_START", which may lie inside the
-- bad packet. The scan keeps no state between calls: where it stops is handed to
-- TCP reassembly, which brings the rest of the stream back from there.
--
-- Load it with: tshark -X lua_script:zor4socket.lua ...  (see README.md)

local zor4 = Proto("zor4", "ZOR4Socket link")

local START_MARKER = "PACKET_START"
local END_MARKER = "PACKET_END"
local MARKER_SIZE = 12
local DIGITS_SIZE = 8
local HEADER_SIZE = MARKER_SIZE + DIGITS_SIZE
local TRAILER_SIZE = 10
local SEPARATOR = "\0:\0^\0_\0^\0:" -- ":^_^:" as big-endian UTF-16 code units

-- Outbound categories (host to PLK) and the message class that sends each.
-- The test wireshark_catalogue checks this table against EnMessageFromZOR4Category.h.
-- ZORToPLKFileMessage has no number of its own: it sends under any category its caller
-- names, so a number missing here is shown as such a message.
-- catalogue begin
local catalogue = {
    [26] = "ZORToPLKSyncFloorInfoMessage",
    [10003] = "ZORToPLKProgressResultMessage",
    [10004] = "ZORToPLKGatherCalcResultMessage",
    [10005] = "ZORToPLKDialogShowedMessage",
    [10007] = "ZORToPLKPropertyCreateResultMessage",
    [10008] = "ZORToPLKPropertySyncResultMessage",
    [10009] = "ZORToPLKPropertyBottonResultMessage",
    [10011] = "ZORToPLKOpenRVNFileResultMessage",
    [10012] = "ZORToPLKCalcSelectElemetsResultMessage",
    [10013] = "ZORToPLKSelectionResultMessage",
    [10014] = "ZORToPLKZORDesignResultMessage",
    [10015] = "ZORToPLKAskExitMessage",
    [10019] = "ZORToPLKPBTCalcResultMessage",
    [10020] = "ZORToPLKDialogResultMessage",
    [10021] = "ZORToPLKSyncProjectInfoMessage",
    [10022] = "ZORToPLKMainWindowLockMessage",
    [10023] = "ZORToPLKRestoreZORProjectMessage",
    [10024] = "ZORToPLKShowFloorSettingResultMessage",
    [10028] = "ZORToPLKImportCADIdentifyMessage",
    [10029] = "ZORToPLKImportFullDataResultMessage",
    [10032] = "ZORToPLKSyncFloorInfoResultMessage",
    [10033] = "ZORToPLKSyncFloorSettingMessage",
    [10034] = "ZORToPLKSyncFloorSettingResultMessage",
    [10035] = "ZORToPLKGatherCalcProgressMessage",
    [10036] = "ZORToPLKProMegerMessage",
    [10037] = "ZORToPLKDoProjectMergeMessage",
    [99999] = "ZORToPLKErrorResultMessage",
}
-- catalogue end
local FILE_MESSAGE = "ZORToPLKFileMessage"

-- What the id-origin flag means, by direction: "0" ids come from the host's request
-- counter, "1" ids from PLK.
local flag_meaning = {
    to_plk = { [0] = "new request of the host", [1] = "answer to PLK's request" },
    to_host = { [0] = "answer to the host's request, or a notification", [1] = "request of PLK" },
}

local f = {
    marker = ProtoField.string("zor4.marker", "Start marker"),
    length = ProtoField.int32("zor4.length", "Declared length", base.DEC),
    body_len = ProtoField.uint32("zor4.body_len", "Body bytes", base.DEC),
    string_bytes = ProtoField.uint32("zor4.string_bytes", "String byte count", base.HEX_DEC),
    line = ProtoField.string("zor4.line", "Line"),
    field_count = ProtoField.uint32("zor4.fields", "Fields", base.DEC),
    category = ProtoField.int32("zor4.category", "Category", base.DEC),
    class = ProtoField.string("zor4.class", "Message class"),
    flag = ProtoField.uint8("zor4.flag", "Id-origin flag", base.DEC),
    flag_text = ProtoField.string("zor4.flag_text", "Flag text"),
    id = ProtoField.uint64("zor4.id", "Id", base.DEC),
    payload = ProtoField.string("zor4.payload", "Payload"),
    end_marker = ProtoField.string("zor4.end_marker", "End marker"),
    direction = ProtoField.string("zor4.direction", "Direction"),
    -- One per scanning step, in stream order: "packet", "stray", "bad_header", "bad_trailer".
    event = ProtoField.string("zor4.event", "Event"),
    dropped = ProtoField.uint32("zor4.dropped", "Dropped bytes", base.DEC),
    stray = ProtoField.bytes("zor4.stray", "Stray bytes"),
}
zor4.fields = f

local e = {
    stray = ProtoExpert.new("zor4.stray_bytes", "Stray bytes",
        expert.group.MALFORMED, expert.severity.ERROR),
    bad_header = ProtoExpert.new("zor4.bad_header", "Bad header",
        expert.group.MALFORMED, expert.severity.ERROR),
    bad_trailer = ProtoExpert.new("zor4.bad_trailer", "Bad trailer",
        expert.group.MALFORMED, expert.severity.ERROR),
    bad_body = ProtoExpert.new("zor4.bad_body", "Body holds no complete string",
        expert.group.MALFORMED, expert.severity.WARN),
    extra_body = ProtoExpert.new("zor4.extra_body", "Bytes after the string",
        expert.group.PROTOCOL, expert.severity.WARN),
    bad_line = ProtoExpert.new("zor4.bad_line", "Not four fields",
        expert.group.PROTOCOL, expert.severity.WARN),
    bad_number = ProtoExpert.new("zor4.bad_number", "Field is not a number",
        expert.group.PROTOCOL, expert.severity.WARN),
}
zor4.experts = { e.stray, e.bad_header, e.bad_trailer, e.bad_body, e.extra_body,
    e.bad_line, e.bad_number }

zor4.prefs.port = Pref.uint("PLK port", 0,
    "TCP port PLK listens on: decoded as this protocol, and tells the directions apart (0: none)")

local json = Dissector.get("json")

-- Number parsing as Qt does it ------------------------------------------------------

local function ascii_space(c)
    return c == 32 or (c >= 9 and c <= 13)
end

-- QByteArray::toLong(base 10) of the eight length characters: the text ends at a NUL
-- byte, ASCII blanks may surround it, a sign may lead. nil when it is not a number.
local function parse_length(text)
    local nul = text:find("\0", 1, true)
    if nul then
        text = text:sub(1, nul - 1)
    end
    local n, i = #text, 1
    while i <= n and ascii_space(text:byte(i)) do i = i + 1 end
    local sign = 1
    local c = text:sub(i, i)
    if c == "-" or c == "+" then
        if c == "-" then sign = -1 end
        i = i + 1
    end
    local digits = text:match("^%d+", i)
    if not digits then
        return nil
    end
    i = i + #digits
    while i <= n and ascii_space(text:byte(i)) do i = i + 1 end
    if i <= n then
        return nil
    end
    return sign * tonumber(digits)
end

-- The code units of big-endian UTF-16 bytes.
local function code_units(bytes)
    local units = {}
    for i = 1, #bytes - 1, 2 do
        units[#units + 1] = bytes:byte(i) * 256 + bytes:byte(i + 1)
    end
    return units
end

-- QChar::isSpace: the blanks that QString's number conversions trim.
local function unit_space(u)
    return ascii_space(u) or u == 0x85 or u == 0xa0 or u == 0x1680
        or (u >= 0x2000 and u <= 0x200a) or u == 0x2028 or u == 0x2029
        or u == 0x202f or u == 0x205f or u == 0x3000
end

-- The decimal digits of a field as QString::toInt / toULongLong read them: blanks
-- trimmed, an optional sign, ASCII digits only. Returns sign and digit string, or nil.
local function field_digits(units, allow_minus)
    local first, last = 1, #units
    while first <= last and unit_space(units[first]) do first = first + 1 end
    while last >= first and unit_space(units[last]) do last = last - 1 end
    local sign = 1
    if first <= last and (units[first] == 43 or (allow_minus and units[first] == 45)) then
        if units[first] == 45 then sign = -1 end
        first = first + 1
    end
    if first > last then
        return nil
    end
    local digits = {}
    for i = first, last do
        local u = units[i]
        if u < 48 or u > 57 then
            return nil
        end
        digits[#digits + 1] = string.char(u)
    end
    return sign, table.concat(digits)
end

-- QString::toInt: 0 when the text does not convert or leaves the 32-bit range.
local function parse_category(units)
    local sign, digits = field_digits(units, true)
    if not sign then
        return 0, false
    end
    digits = digits:gsub("^0+", "")
    if #digits > 10 then
        return 0, false
    end
    local value = sign * (tonumber(digits) or 0)
    if value > 2147483647 or value < -2147483648 then
        return 0, false
    end
    return value, true
end

-- QString::toULongLong: 0 when the text does not convert or passes 2^64 - 1.
local function parse_id(units)
    local sign, digits = field_digits(units, false)
    if not sign then
        return UInt64(0), false
    end
    digits = digits:gsub("^0+", "")
    local max = "18446744073709551615"
    if #digits > #max or (#digits == #max and digits > max) then
        return UInt64(0), false
    end
    local value = UInt64(0)
    for i = 1, #digits do
        value = value * 10 + (digits:byte(i) - 48)
    end
    return value, true
end

-- The flag is false for an empty field, "0" and "false" in any case.
local function parse_flag(text)
    return not (text == "" or text == "0" or text:lower() == "false")
end

-- Which way a packet goes. PLK is the listening side: the port of the preference, else
-- the port matched through "Decode As", else the lower of the two ports.
local function direction(pinfo)
    local plk = zor4.prefs.port
    if plk == 0 and (pinfo.match_uint == pinfo.src_port or pinfo.match_uint == pinfo.dst_port) then
        plk = pinfo.match_uint
    end
    if plk ~= 0 and plk == pinfo.src_port then
        return "to_host"
    elseif plk ~= 0 and plk == pinfo.dst_port then
        return "to_plk"
    end
    return pinfo.dst_port < pinfo.src_port and "to_plk" or "to_host"
end

local direction_text = { to_plk = "host to PLK", to_host = "PLK to host" }

-- One packet ------------------------------------------------------------------------

-- UTF-8 of big-endian UTF-16 bytes; an unpaired surrogate becomes U+FFFD. Decoded here
-- because TvbRange:string(ENC_UTF_16) of Wireshark 4.0 returns bytes past the text.
local function utf8_of(units)
    local out, i, n = {}, 1, #units
    while i <= n do
        local u = units[i]
        if u >= 0xd800 and u <= 0xdbff and i < n and units[i + 1] >= 0xdc00
            and units[i + 1] <= 0xdfff then
            u = 0x10000 + (u - 0xd800) * 0x400 + (units[i + 1] - 0xdc00)
            i = i + 1
        elseif u >= 0xd800 and u <= 0xdfff then
            u = 0xfffd
        end
        if u < 0x80 then
            out[#out + 1] = string.char(u)
        elseif u < 0x800 then
            out[#out + 1] = string.char(0xc0 + math.floor(u / 0x40), 0x80 + u % 0x40)
        elseif u < 0x10000 then
            out[#out + 1] = string.char(0xe0 + math.floor(u / 0x1000),
                0x80 + math.floor(u / 0x40) % 0x40, 0x80 + u % 0x40)
        else
            out[#out + 1] = string.char(0xf0 + math.floor(u / 0x40000),
                0x80 + math.floor(u / 0x1000) % 0x40, 0x80 + math.floor(u / 0x40) % 0x40,
                0x80 + u % 0x40)
        end
        i = i + 1
    end
    return table.concat(out)
end

local function utf16_text(tvb, offset, size)
    if size <= 0 then
        return ""
    end
    return utf8_of(code_units(tvb:raw(offset, size)))
end

local function dissect_line(tvb, pinfo, tree, line_offset, line_size, way)
    local raw = line_size > 0 and tvb:raw(line_offset, line_size) or ""
    -- Fields start at even offsets only: the separator is matched on code units.
    -- The host does not escape a separator inside its payload, so a host line is
    -- read as PLK reads it: split at its first three separators, the payload being
    -- the rest. PLK's lines need exactly four fields, as the host reads them.
    local starts, ends = { 0 }, {}
    local from = 1
    while not (way == "to_plk" and #starts == 4) do
        local at = raw:find(SEPARATOR, from, true)
        while at and (at - 1) % 2 ~= 0 do
            at = raw:find(SEPARATOR, at + 1, true)
        end
        if not at then break end
        ends[#ends + 1] = at - 1
        starts[#starts + 1] = at - 1 + #SEPARATOR
        from = at + #SEPARATOR
    end
    ends[#ends + 1] = line_size
    local count = #starts
    tree:add(f.field_count, count):set_generated()
    if count ~= 4 then
        tree:add_proto_expert_info(e.bad_line, string.format("%d field(s), not 4: %s", count,
            way == "to_host" and "the host drops this line" or "PLK cannot read this line"))
        return nil, count
    end

    local function range(i)
        local size = ends[i] - starts[i]
        if size == 0 then
            return tvb(line_offset + starts[i], 0)
        end
        return tvb(line_offset + starts[i], size)
    end
    local function units(i)
        return code_units(raw:sub(starts[i] + 1, ends[i]))
    end
    local function text(i)
        return utf16_text(tvb, line_offset + starts[i], ends[i] - starts[i])
    end

    local category, category_ok = parse_category(units(1))
    local item = tree:add(f.category, range(1), category)
    if not category_ok then
        item:add_proto_expert_info(e.bad_number,
            string.format("category \"%s\" is not a number and reads as 0", text(1)))
    end
    local class
    if way == "to_plk" then
        class = catalogue[category] or FILE_MESSAGE
        item:append_text(" (" .. class .. ")")
        tree:add(f.class, range(1), class):set_generated()
    end

    local flag_text = text(2)
    local flag = parse_flag(flag_text) and 1 or 0
    tree:add(f.flag, range(2), flag):append_text(string.format(" (\"%s\": %s)", flag_text,
        flag_meaning[way][flag]))
    tree:add(f.flag_text, range(2), flag_text):set_hidden()

    local id, id_ok = parse_id(units(3))
    item = tree:add(f.id, range(3), id)
    if not id_ok then
        item:add_proto_expert_info(e.bad_number,
            string.format("id \"%s\" is not a number and reads as 0", text(3)))
    end

    local payload = text(4)
    tree:add(f.payload, range(4), payload)
    if json and payload:match("^%s*[%[{]") then
        -- The payload travels as UTF-16; the JSON dissector reads UTF-8.
        -- It also renames the columns, which keep describing the link instead.
        local bytes = ByteArray.new(payload, true)
        local protocol, info = tostring(pinfo.cols.protocol), tostring(pinfo.cols.info)
        json:call(bytes:tvb("Payload (UTF-8)"), pinfo, tree)
        pinfo.cols.protocol = protocol
        pinfo.cols.info = info
    end
    return { category = category, class = class, flag = flag, id = id }
end

local function dissect_packet(tvb, pinfo, root, offset, declared, way)
    local size = HEADER_SIZE + declared
    local tree = root:add(zor4, tvb(offset, size))
    tree:add(f.event, "packet"):set_generated()
    tree:add(f.direction, direction_text[way]):set_generated()
    tree:add(f.marker, tvb(offset, MARKER_SIZE))
    tree:add(f.length, tvb(offset + MARKER_SIZE, DIGITS_SIZE), declared)

    -- The body is what QDataStream reads a QString from; it ignores what follows the
    -- string, and a body without a complete string gives an empty line.
    local body = offset + HEADER_SIZE
    local body_size = declared - TRAILER_SIZE
    local body_item = tree:add(f.body_len, body_size > 0 and tvb(body, body_size) or tvb(body, 0),
        body_size)
    local line_offset, line_size, used = body + 4, 0, body_size
    if body_size < 4 then
        used = body_size
        body_item:add_proto_expert_info(e.bad_body, "no byte count: the line is empty")
    else
        local count = tvb(body, 4):uint()
        tree:add(f.string_bytes, tvb(body, 4), count)
        if count == 0xffffffff or count % 2 ~= 0 or count > body_size - 4 then
            used = body_size
            body_item:add_proto_expert_info(e.bad_body, string.format(
                "byte count %d does not fit: the line is empty", count))
        else
            line_size = count
            used = 4 + count
        end
    end
    if used < body_size then
        body_item:add_proto_expert_info(e.extra_body,
            string.format("%d byte(s) after the string are ignored", body_size - used))
    end

    local line = utf16_text(tvb, line_offset, line_size)
    tree:add(f.line, line_size > 0 and tvb(line_offset, line_size) or tvb(body, 0), line)
    local fields, count = dissect_line(tvb, pinfo, tree, line_offset, line_size, way)
    tree:add(f.end_marker, tvb(offset + HEADER_SIZE + declared - TRAILER_SIZE, TRAILER_SIZE))

    local summary
    if fields then
        summary = string.format("%d%s flag %d id %s", fields.category,
            fields.class and (" " .. fields.class) or "", fields.flag, tostring(fields.id))
    else
        summary = string.format("line of %d field(s)", count)
    end
    tree:append_text(", " .. direction_text[way] .. ": " .. summary)
    pinfo.cols.info:append(" [" .. summary .. "]")
end

local function dissect_drop(tvb, pinfo, root, offset, size, event, expert_field, text)
    local tree = root:add(zor4, tvb(offset, size))
    tree:add(f.event, event):set_generated()
    tree:add(f.dropped, size):set_generated()
    if event == "stray" then
        tree:add(f.stray, tvb(offset, size))
    else
        tree:add(f.marker, tvb(offset, MARKER_SIZE))
    end
    tree:append_text(", " .. text)
    tree:add_proto_expert_info(expert_field, text)
    pinfo.cols.info:append(" [" .. event .. "]")
end

-- The longest tail of the bytes from offset that could begin a start marker.
local function marker_prefix_tail(raw, offset)
    for keep = math.min(#raw - offset, MARKER_SIZE - 1), 1, -1 do
        if raw:sub(#raw - keep + 1) == START_MARKER:sub(1, keep) then
            return keep
        end
    end
    return 0
end

function zor4.dissector(tvb, pinfo, root)
    local len = tvb:len()
    local raw = tvb:raw()
    local way = direction(pinfo)
    local offset = 0
    pinfo.cols.protocol = "ZOR4"
    pinfo.cols.info = direction_text[way] .. ":"

    local function wait_for(from, missing)
        pinfo.desegment_offset = from
        pinfo.desegment_len = missing
        return len
    end

    while offset < len do
        local found = raw:find(START_MARKER, offset + 1, true)
        if not found then
            local keep = marker_prefix_tail(raw, offset)
            if len - keep > offset then
                dissect_drop(tvb, pinfo, root, offset, len - keep - offset, "stray", e.stray,
                    string.format("%d stray byte(s) without a start marker are discarded",
                        len - keep - offset))
            end
            if keep > 0 then
                return wait_for(len - keep, DESEGMENT_ONE_MORE_SEGMENT)
            end
            return len
        end
        local marker = found - 1
        if marker > offset then
            dissect_drop(tvb, pinfo, root, offset, marker - offset, "stray", e.stray,
                string.format("%d stray byte(s) in front of the start marker are discarded",
                    marker - offset))
        end
        offset = marker
        if len - offset < HEADER_SIZE then
            return wait_for(offset, HEADER_SIZE - (len - offset))
        end
        local digits = raw:sub(offset + MARKER_SIZE + 1, offset + HEADER_SIZE)
        local declared = parse_length(digits)
        if not declared then
            dissect_drop(tvb, pinfo, root, offset, MARKER_SIZE, "bad_header", e.bad_header,
                string.format("length \"%s\" is not a number: the marker is dropped, the scan "
                    .. "resumes at the next start marker", (digits:gsub("%c", "."))))
            offset = offset + MARKER_SIZE
        else
            local available = len - offset - HEADER_SIZE
            if declared > available then
                return wait_for(offset, declared - available)
            end
            local trailer = declared >= TRAILER_SIZE
                and raw:sub(offset + HEADER_SIZE + declared - TRAILER_SIZE + 1,
                    offset + HEADER_SIZE + declared)
            if trailer ~= END_MARKER then
                dissect_drop(tvb, pinfo, root, offset, MARKER_SIZE, "bad_trailer", e.bad_trailer,
                    string.format("no end marker after the declared length %d: the marker is "
                        .. "dropped, the scan resumes at the next start marker", declared))
                offset = offset + MARKER_SIZE
            else
                dissect_packet(tvb, pinfo, root, offset, declared, way)
                offset = offset + HEADER_SIZE + declared
            end
        end
    end
    return len
end

-- A stream that starts with a start marker is taken as this protocol for good.
local function heuristic(tvb, pinfo, root)
    if tvb:len() < MARKER_SIZE or tvb:raw(0, MARKER_SIZE) ~= START_MARKER then
        return false
    end
    pinfo.conversation = zor4
    zor4.dissector(tvb, pinfo, root)
    return true
end
zor4:register_heuristic("tcp", heuristic)

local tcp_port = DissectorTable.get("tcp.port")
tcp_port:add_for_decode_as(zor4)

local registered_port = 0
function zor4.prefs_changed()
    if registered_port ~= 0 then
        tcp_port:remove(registered_port, zor4)
    end
    registered_port = zor4.prefs.port
    if registered_port ~= 0 then
        tcp_port:add(registered_port, zor4)
    end
end
