<?php
// The latest picture of a cam, from SQLite.
$db = new SQLite3(getenv('BASELINE_DB'), SQLITE3_OPEN_READONLY);
$db->busyTimeout(5000);
$q = $db->prepare('SELECT jpeg FROM pictures WHERE name = :name');
$q->bindValue(':name', $_GET['name'] ?? '');
$row = $q->execute()->fetchArray(SQLITE3_NUM);
if (!$row) {
    http_response_code(404);
    exit("no picture\n");
}
header('Content-Type: image/jpeg');
header('Cache-Control: no-cache');
echo $row[0];
