import toast from 'react-hot-toast';
import { useNavigate } from 'react-router';
import { useAppDispatch } from '../hooks';
import { SignUpOrInFlow } from '../signIn/SignUpOrInFlow';
import { completeSignIn } from './completeSignIn';

export function LoginPage() {
  const dispatch = useAppDispatch();
  const navigate = useNavigate();

  return (
    <div className="auth-container">
      <SignUpOrInFlow
        flowId="sign-up-or-in"
        theme="dark"
        onSuccess={(event) => void completeSignIn(event.detail, dispatch, navigate)}
        onError={(event) =>
          toast.error(event.detail?.errorMessage || 'Authentication failed. Please try again.')
        }
      />
    </div>
  );
}
