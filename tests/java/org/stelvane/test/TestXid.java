package org.stelvane.test;

import java.util.Arrays;
import javax.transaction.xa.Xid;

/**
 * A plain Xid for data sources whose JDBC driver has no public Xid class with
 * an (int, byte[], byte[]) constructor, such as PostgreSQL's. The XA switch
 * builds one per branch call from the transaction manager's XID.
 */
public final class TestXid implements Xid {
    private final int formatId;
    private final byte[] global;
    private final byte[] branch;

    public TestXid(int formatId, byte[] global, byte[] branch) {
        this.formatId = formatId;
        this.global = global == null ? new byte[0] : global.clone();
        this.branch = branch == null ? new byte[0] : branch.clone();
    }

    @Override
    public int getFormatId() {
        return formatId;
    }

    @Override
    public byte[] getGlobalTransactionId() {
        return global.clone();
    }

    @Override
    public byte[] getBranchQualifier() {
        return branch.clone();
    }

    @Override
    public boolean equals(Object o) {
        if (!(o instanceof Xid)) return false;
        Xid x = (Xid) o;
        return x.getFormatId() == formatId && Arrays.equals(x.getGlobalTransactionId(), global)
                && Arrays.equals(x.getBranchQualifier(), branch);
    }

    @Override
    public int hashCode() {
        return formatId ^ Arrays.hashCode(global) ^ (31 * Arrays.hashCode(branch));
    }
}
