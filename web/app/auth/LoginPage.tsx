import { useEffect } from 'react';
import toast from 'react-hot-toast';
import { useNavigate } from 'react-router';
import { useAppDispatch } from '../../data/hooks';
import { SignUpOrInFlow } from '../signIn/SignUpOrInFlow';
import { preloadSignedInHome } from '../routing/signedInScreens';
import { completeSignIn } from './completeSignIn';

export function LoginPage() {
  const dispatch = useAppDispatch();
  const navigate = useNavigate();
  // The home is where a sign-in usually goes: its modules come while the user types.
  useEffect(() => preloadSignedInHome(), []);

  return (
    <div className="auth-container">
      <SignUpOrInFlow
        flowId="sign-up-or-in"
        theme="dark"
        onSuccess={(event) => completeSignIn(event.detail, dispatch, navigate)}
        onError={(event) =>
          toast.error(event.detail?.errorMessage || 'Authentication failed. Please try again.')
        }
      />
    </div>
  );
}
