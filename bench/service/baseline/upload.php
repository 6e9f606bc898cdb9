<?php
// The upload done the plain PHP way, for comparison with kestrava-service:
// the account row from SQLite, getimagesize on the picture, the picture
// stored in SQLite.
$db = new SQLite3(getenv('BASELINE_DB'));
$db->busyTimeout(5000);
// The same durability as the service: WAL (set on the file) synced at checkpoints.
$db->exec('PRAGMA synchronous=NORMAL');
$q = $db->prepare('SELECT pass FROM accounts WHERE name = :name');
$q->bindValue(':name', $_POST['resu'] ?? '');
$row = $q->execute()->fetchArray(SQLITE3_NUM);
if (!$row || !hash_equals($row[0], hash('sha256', $_POST['ssap'] ?? ''))) {
    http_response_code(403);
    exit("bad account\n");
}
$file = $_FILES['userfile']['tmp_name'] ?? '';
$info = $file !== '' ? getimagesize($file) : false;
if (!$info || $info[2] !== IMAGETYPE_JPEG) {
    http_response_code(400);
    exit("bad picture\n");
}
$q = $db->prepare('INSERT OR REPLACE INTO pictures (name, jpeg, game, msg, at)'
                  . ' VALUES (:name, :jpeg, :game, :msg, :at)');
$q->bindValue(':name', $_POST['resu']);
$q->bindValue(':jpeg', file_get_contents($file), SQLITE3_BLOB);
$q->bindValue(':game', $_POST['game'] ?? '');
$q->bindValue(':msg', $_POST['msg'] ?? '');
$q->bindValue(':at', time());
$q->execute();
echo 'OK';
